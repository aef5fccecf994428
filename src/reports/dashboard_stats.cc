// The dashboard figures: the profit and loss's totals and the mailbox count.
#include "reports/dashboard_stats.h"

#include "reports/report_store.h"
#include "reports/statements.h"
#include "reports/year_totals.h"

namespace mendavor::reports {

Result<DashboardStats> dashboard_stats(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  auto accounts = TRY(list_accounts(pool, company_id));
  auto totals = TRY(load_year_totals(pool, company_id, fiscal_year));
  auto figures = TRY(profit_loss_figures(accounts, totals));
  // The count is a hint on the start screen: without it the figures still stand.
  std::int64_t waiting = count_pending_mailbox_messages(pool, company_id).value_or(0);
  return DashboardStats{fiscal_year, figures.total_revenue, figures.total_expenses, figures.net_result, waiting};
}

}  // namespace mendavor::reports
