// The workbench's own statements.
#include "companies/workbench_store.h"

#include "storage/row.h"

namespace mendavor::companies {

Result<std::optional<std::int64_t>> scenario_mark(storage::Pool& pool, std::string_view company_id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT COALESCE(is_scenario, 0) AS is_scenario FROM companies WHERE id = ?1 AND unfinished IS NULL",
      {company_id}));
  if (!row) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(row->lenient_int64("is_scenario").value_or(0));
}

Result<BulkWorkflowOutcome> set_workflow_status_of(storage::Pool& pool, std::span<const std::string> company_ids,
                                                   const WorkflowChange& change,
                                                   const std::function<bool(const std::string&)>& reaches) {
  BulkWorkflowOutcome outcome;
  for (const std::string& id : company_ids) {
    std::optional<std::int64_t> mark;
    if (reaches(id)) mark = TRY(scenario_mark(pool, id));
    if (!mark) {
      outcome.failed.push_back({id, "error.company.not_found"});
    } else if (*mark != 0) {
      outcome.failed.push_back({id, "error.workbench.scenario_excluded"});
    } else if (TRY(set_workflow_status(pool, id, change))) {
      ++outcome.updated;
    }
  }
  return outcome;
}

}  // namespace mendavor::companies
