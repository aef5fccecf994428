// Which accounts are over budget: the accounts whose actual figure, year to date through a month,
// has reached a threshold percentage of their year-to-date budget. Derived from the budget variance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

struct BudgetVariance;

// One alerted account: budget and actual year to date (rounded to 2 decimals), actual as a
// percentage of the budget (rounded to 1 decimal). Rounding is half to even and never pads:
// a budget of 3000 stays 3000.
struct BudgetAlertRow {
  std::string account_id;
  std::string description;
  Decimal budget;
  Decimal actual;
  Decimal pct_used;

  friend bool operator==(const BudgetAlertRow&, const BudgetAlertRow&) = default;
};

// The setting `budget_alert_threshold_pct` of the company (else of company `default`), read
// untrimmed as a plain decimal; 100 when it is absent or no decimal. Never fails.
Decimal alert_threshold(storage::Pool& pool, std::string_view company_id);

// The alert rows of a variance over months 1..`through_month` (0 counts as 1, above 12 as 12).
// An account gives a row when its year-to-date budget is positive and its unrounded percentage
// (actual x 100 / budget) is at least `threshold`. Rows come largest rounded percentage first;
// equal ones keep the variance's order (account number). Failure: Validation "the budget figures
// of account {a} are beyond the decimal range" when a sum or the percentage does not fit.
Result<std::vector<BudgetAlertRow>> alert_rows_of(const BudgetVariance& variance, const Decimal& threshold,
                                                  std::uint8_t through_month);

// The alert rows of the company's `fiscal_year` from the current budgets and bookings.
// Failure: those of compute_budget_variance and alert_rows_of. Thread-safe.
Result<std::vector<BudgetAlertRow>> budget_alert_rows(storage::Pool& pool, const Decimal& threshold,
                                                      std::string_view company_id, std::int32_t fiscal_year,
                                                      std::uint8_t through_month);

}  // namespace mendavor::budgets
