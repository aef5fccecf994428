// The JSON forms of the scenario routes' answers (scenarios_routes.cc): the scenario store's
// records, every member written, an empty optional as null.
#pragma once

#include "companies/scenario_store.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(companies::ScenarioSummary);
// Amounts as decimal texts.
MENDAVOR_JSON_RECORD(companies::CompareTotals);
// {"parent":{totals},"scenario":{totals}}.
MENDAVOR_JSON_RECORD(companies::ScenarioComparison);

}  // namespace mendavor::json
