// Closing one fiscal period, with the mails a company may ask for on closing: the period's
// profit-and-loss summary to the accountant and the budget-overrun alerts up to the period.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "budgets/budget_alerts.h"
#include "core/result.h"
#include "mail/send_email.h"
#include "secrets/master_key.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::fiscal {

struct PeriodCloseOutcome {
  // None when not attempted; else the recipient, or why not.
  std::optional<std::expected<std::string, mail::MailFailure>> mail;
  // None when the alerts did not run; else their run, or their error.
  std::optional<Result<budgets::BudgetAlertRun>> budget_alerts;
};

// Sets period `period` of `fiscal_year` Closed (closing a closed period again is no error). Then,
// only for periods 1 to 12: when the setting `email_on_period_close` is exactly "true", mails the
// period's profit-and-loss summary to the accountant; when `budget_alert_enabled` is exactly
// "true", runs the budget alerts for months 1 to `period` (`master_key` opens the sealed SMTP
// password for both). Their failures are outcomes, not errors: the period stays closed. Failure:
// NotFound("FiscalPeriod", "{year}-{period}") when the company has no such period (nothing is closed or mailed);
// Storage.
Result<PeriodCloseOutcome> close_period(const ledger::Books& storage, const secrets::MasterKey& master_key,
                                        std::string_view company_id, std::int32_t fiscal_year, std::uint8_t period);

}  // namespace mendavor::fiscal
