// The JSON forms of the company administration's answers (companies_routes.cc): the company
// store's records, every member written, an empty optional as null.
#pragma once

#include "companies/company_store.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(companies::CompanyListItem);
MENDAVOR_JSON_RECORD(companies::ReviewCounts);
// {"id","name","review":{counts},"vat_deadline_days","workflow_status",...,"minutes_this_month"}.
MENDAVOR_JSON_RECORD(companies::DashboardLine);
MENDAVOR_JSON_RECORD(companies::Dashboard);

}  // namespace mendavor::json
