// The budget-overrun alerts. The budget figures they are computed from are not built yet, so a
// run reports that instead of pretending that nothing was over budget.
#include "budgets/budget_alerts.h"

namespace mendavor::budgets {

Result<BudgetAlertRun> send_budget_alerts(storage::Pool&, std::string_view, std::int32_t, std::uint8_t,
                                          std::optional<std::string_view>) {
  return fail(DomainError::validation("budget alerts are not available yet"));
}

}  // namespace mendavor::budgets
