// The workbench's own statement.
#include "companies/workbench_store.h"

#include "storage/row.h"

namespace mendavor::companies {

Result<std::optional<std::int64_t>> scenario_mark(storage::Pool& pool, std::string_view company_id) {
  auto row = TRY(
      pool.fetch_optional("SELECT COALESCE(is_scenario, 0) AS is_scenario FROM companies WHERE id = ?1", {company_id}));
  if (!row) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(row->lenient_int64("is_scenario").value_or(0));
}

}  // namespace mendavor::companies
