// The records of the stakeholder, profit-share and capital-mutation routes of the annual report
// module: the codecs of the bodies they read (the annual report room's records) and the JSON forms
// of the registers' rows. A `company_id` that is
// absent (or null) means company `default`; every other optional field absent or null is empty.
// Body records are also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "annual_report/capital_statements.h"
#include "annual_report/stakeholders.h"
#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::CreateStakeholderBody;
using mendavor::annual_report::UpdateStakeholderBody;

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(annual_report::CreateStakeholderBody);
MENDAVOR_JSON_RECORD(annual_report::UpdateStakeholderBody);
MENDAVOR_JSON_RECORD(annual_report::BookCorrectionBody);
MENDAVOR_JSON_RECORD(annual_report::BookVoorraadMutationBody);
// Written with every member, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::Stakeholder);
// Read as the save route's body; written as a list item, without `notes` when there is none.
MENDAVOR_JSON_RECORD(annual_report::ProfitShareRow);

}  // namespace mendavor::json
