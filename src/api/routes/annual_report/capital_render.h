// The JSON forms of the capital-mutation routes' answers: the annual report room's overview and
// outcomes, amounts as decimal texts, a member the outcome does not have left out.
#pragma once

#include "annual_report/capital_statements.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(annual_report::CapitalPartnerLine);
MENDAVOR_JSON_RECORD(annual_report::CapitalOverview);
MENDAVOR_JSON_RECORD(annual_report::CapitalCorrectionDone);
// The target always, null when none.
MENDAVOR_JSON_RECORD(annual_report::InventoryMutationDone);

}  // namespace mendavor::json
