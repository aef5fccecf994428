// The statements of the accountant's workbench (/api/v1/workbench) that are its own: the
// scenario mark of a listed company, and the workflow status set on many companies at once. The
// workflow columns are written through the company administration's store
// (companies/company_store.h), the one writer of those columns.
//
// Each call borrows one pooled connection for its one statement; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companies/company_store.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::companies {

// COALESCE(is_scenario, 0) of the company whose id is exactly `company_id`; nothing when no
// company has that id. A value that is not an integer reads as 0 (an ordinary company).
// Failure: Storage with the database's text.
Result<std::optional<std::int64_t>> scenario_mark(storage::Pool& pool, std::string_view company_id);

// A listed company whose status was not set, and why.
struct FailedCompany {
  std::string company_id;  // as sent
  std::string error_key;   // "error.company.not_found" or "error.workbench.scenario_excluded"
};

struct BulkWorkflowOutcome {
  std::int64_t updated = 0;
  std::vector<FailedCompany> failed;
};

// Sets `change` on each of `company_ids` (each exactly as sent, so the row changed is the row
// whose access was checked). One the caller does not reach (`reaches`) is reported like one that
// does not exist, and a scenario is left out. Each update commits on its own: a failure part-way
// keeps the earlier ones. Failure: Storage.
Result<BulkWorkflowOutcome> set_workflow_status_of(storage::Pool& pool, std::span<const std::string> company_ids,
                                                   const WorkflowChange& change,
                                                   const std::function<bool(const std::string&)>& reaches);

}  // namespace mendavor::companies
