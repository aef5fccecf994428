// The alert rows: accounts that reached their threshold of the year-to-date budget.
#include "budgets/budget_alert_rows.h"

#include <algorithm>

#include "budgets/budget_variance.h"
#include "storage/settings.h"

namespace mendavor::budgets {
namespace {

// Selects the accounts that reached the threshold of their budget. Each account of the variance
// has its months summed up to the clamped month, and its percentage is compared with the
// threshold; those that reach it become rounded rows, sorted with the highest percentage first.
// The work on a given variance needs no database, and the last function computes that variance
// from the pool and passes it on.
std::size_t month_limit(std::uint8_t through_month) {
  return std::clamp<std::size_t>(through_month, 1, 12);
}

// The account's row, or none when it is under its threshold or has no positive budget.
Result<std::optional<BudgetAlertRow>> alert_row(const AccountVariance& account, const Decimal& threshold,
                                                std::size_t months) {
  Decimal budget, actual;
  for (std::size_t m = 0; m < months; ++m) {
    auto next_budget = budget.checked_add(account.months[m].budget);
    auto next_actual = actual.checked_add(account.months[m].actual);
    // An overflow is an error rather than a skipped account, and it ends the whole selection
    // through the TRY in alert_rows_of.
    if (!next_budget || !next_actual) return fail(figures_out_of_range(account.account_id));
    budget = *next_budget;
    actual = *next_actual;
  }
  // Must come before the division: a zero budget has no percentage. Such an account gives no row,
  // however high its actual figure.
  if (!budget.is_positive()) return std::nullopt;
  auto hundredfold = actual.checked_mul(Decimal(100));
  auto pct = hundredfold ? hundredfold->checked_div(budget) : std::nullopt;
  if (!pct) return fail(figures_out_of_range(account.account_id));
  // Compares before rounding: 9996 spent of 10000 is 99.96 percent, which would show as 100.0 but
  // stays under a threshold of 100.
  if (*pct < threshold) return std::nullopt;
  return BudgetAlertRow{account.account_id, account.description, budget.round_dp(2), actual.round_dp(2),
                        pct->round_dp(1)};
}

}  // namespace

Decimal alert_threshold(storage::Pool& pool, std::string_view company_id) {
  auto threshold = Decimal::parse(storage::get_setting(pool, company_id, "budget_alert_threshold_pct", "100"));
  return threshold ? *threshold : Decimal(100);
}

Result<std::vector<BudgetAlertRow>> alert_rows_of(const BudgetVariance& variance, const Decimal& threshold,
                                                  std::uint8_t through_month) {
  const std::size_t months = month_limit(through_month);
  std::vector<BudgetAlertRow> rows;
  for (const AccountVariance& account : variance.items) {
    if (auto row = TRY(alert_row(account, threshold, months))) rows.push_back(std::move(*row));
  }
  // Sorts on the rounded percentage, so 104.96 and 105.04 both count as 105.0; the stable sort
  // then keeps them in the variance's order.
  std::ranges::stable_sort(rows, std::greater<>{}, &BudgetAlertRow::pct_used);
  return rows;
}

Result<std::vector<BudgetAlertRow>> budget_alert_rows(storage::Pool& pool, const Decimal& threshold,
                                                      std::string_view company_id, std::int32_t fiscal_year,
                                                      std::uint8_t through_month) {
  const BudgetVariance variance = TRY(compute_budget_variance(pool, company_id, fiscal_year, std::nullopt));
  return alert_rows_of(variance, threshold, through_month);
}

}  // namespace mendavor::budgets
