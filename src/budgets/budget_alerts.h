// The budget-overrun alerts: which accounts used, year to date, at least the threshold percentage
// of their budget, mailed to one address. The alerts route and the period close both run them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "budgets/budget_alert_rows.h"
#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

// What a run did: the alerted rows and the address the mail went to; no rows and no recipient
// when nothing was over its threshold (and then no mail was sent).
struct BudgetAlertRun {
  std::vector<BudgetAlertRow> rows;
  std::optional<std::string> recipient;
};

// Alerts the accounts of `company_id` whose actual figure over months 1..`through_month` of
// `fiscal_year` reaches the setting `budget_alert_threshold_pct` of their budget (alert_threshold),
// and mails them with send_email (SMTP settings of company `default`, `master_key` opening the
// sealed password) to `recipient` when it is given and not empty, else to the setting
// `notification_email`. With no rows nothing is looked up or sent. The mail names the month as
// given (0 and 13 are "?"). Blocks for the SMTP conversation.
// Failure: Validation "error.notification_email_missing" when there are rows but no address;
// mail::mail_error of send_email's failure (never holding the SMTP password); the errors of
// budget_alert_rows. Thread-safe.
Result<BudgetAlertRun> send_budget_alerts(storage::Pool& pool, const secrets::MasterKey& master_key,
                                          std::string_view company_id, std::int32_t fiscal_year,
                                          std::uint8_t through_month, std::optional<std::string_view> recipient);

// What an alert request reports: its status ("preview", "sent" or "nothing_to_alert"), the number
// of rows, the recipient (absent in a preview; none when nothing was sent) and the rows.
struct BudgetAlertReport {
  std::string status;
  std::int64_t count = 0;
  std::optional<std::optional<std::string>> to;
  std::vector<BudgetAlertRow> items;
};

// The rows an alert run would mail now, with the company's threshold; nothing is sent.
Result<BudgetAlertReport> preview_budget_alerts(storage::Pool& pool, std::string_view company_id,
                                                std::int32_t fiscal_year, std::uint8_t through_month);

// The report of a run that send_budget_alerts made.
BudgetAlertReport alert_report(BudgetAlertRun run);

}  // namespace mendavor::budgets
