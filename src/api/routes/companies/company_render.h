// The JSON answers of the company administration's routes (companies_routes.cc), written from
// the company store's plain records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companies/company_store.h"

namespace mendavor::api {

// {"items":[...]}: the companies of `items` that `reach` reaches, in the order given.
std::string company_list_json(const std::vector<companies::CompanyListItem>& items,
                              const companies::CompanyReach& reach);

// One company of the dashboard with its counts.
struct DashboardLine {
  companies::DashboardCompany company;
  companies::ReviewCounts review;
  std::int64_t minutes_this_month = 0;
};

// {"as_of","items":[...]}; `vat_deadline_days` is null when absent.
std::string dashboard_json(std::string_view as_of, std::optional<int> vat_deadline_days,
                           const std::vector<DashboardLine>& lines);

// {"status":"updated","id","workflow_status","workflow_status_at"}.
std::string workflow_changed_json(std::string_view company_id, const companies::WorkflowChange& change);

// {"status":"purged","company_id","deleted":{counts},"message"}.
std::string purged_json(std::string_view company_id, const companies::PurgeOutcome& outcome);

}  // namespace mendavor::api
