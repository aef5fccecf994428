// The JSON answer of the workbench's bulk workflow change (workbench_routes.cc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::api::workbench {

// A listed company whose status was not set, and why.
struct FailedCompany {
  std::string company_id;  // as sent
  std::string_view error_key;
};

// {"status":"applied","updated","failed":[{"company_id","error_key"}],"new_status"}.
std::string bulk_workflow_json(std::int64_t updated, const std::vector<FailedCompany>& failed,
                               std::string_view new_status);

}  // namespace mendavor::api::workbench
