// The JSON answers of the scenario routes (scenarios_routes.cc), written from the scenario
// store's plain records.
#pragma once

#include <string>
#include <vector>

#include "companies/scenario_store.h"

namespace mendavor::api {

// {"status":"created","scenario_id","name","parent_company_id","label","rows_copied":{table:rows}}.
std::string scenario_created_json(const companies::NewScenario& scenario, const companies::RowsCopied& copied);

// A bare array of the scenarios, in the order given.
std::string scenario_list_json(const std::vector<companies::ScenarioSummary>& items);

// {"parent":{totals},"scenario":{totals}}.
std::string scenario_comparison_json(const companies::CompareTotals& parent, const companies::CompareTotals& scenario);

}  // namespace mendavor::api
