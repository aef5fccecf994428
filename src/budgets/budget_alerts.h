// The budget-overrun alerts: which accounts used, year to date, at least the threshold percentage
// of their budget, mailed to one address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

// One alerted account: budget and actual year to date (2 decimals), actual as a percentage of
// the budget (1 decimal).
struct BudgetAlertRow {
  std::string account_id;
  std::string description;
  Decimal budget;
  Decimal actual;
  Decimal pct_used;

  friend bool operator==(const BudgetAlertRow&, const BudgetAlertRow&) = default;
};

// What a run did: the alerted rows and the address the mail went to; no rows and no recipient
// when nothing was over its threshold (and then no mail was sent).
struct BudgetAlertRun {
  std::vector<BudgetAlertRow> rows;
  std::optional<std::string> recipient;
};

// Alerts the accounts of `company_id` whose actual figure over months 1..`last_month` of
// `fiscal_year` reaches the setting `budget_alert_threshold_pct` of their budget, and mails them
// to `recipient`, else to the setting `notification_email`.
// Failure: Validation "error.notification_email_missing" when there are alerts but no address;
// Storage "email failed: {why}"; the errors of the budget figures.
// Not built yet: every call fails with Validation "budget alerts are not available yet" and
// sends nothing.
Result<BudgetAlertRun> send_budget_alerts(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::uint8_t last_month, std::optional<std::string_view> recipient);

}  // namespace mendavor::budgets
