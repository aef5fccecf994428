// Closing one fiscal period and the mails that follow it.
#include "fiscal/period_close.h"

#include <fmt/format.h>

#include "ledger/books.h"
#include "mail/monthly_pl_email.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::fiscal {

Result<PeriodCloseOutcome> close_period(const ledger::Books& storage, const secrets::MasterKey& master_key,
                                        std::string_view company_id, std::int32_t fiscal_year, std::uint8_t period) {
  if (!TRY(storage.close_fiscal_period(company_id, fiscal_year, period))) {
    return fail(DomainError::not_found("FiscalPeriod", fmt::format("{}-{}", fiscal_year, period)));
  }
  PeriodCloseOutcome outcome;
  if (period < 1 || period > 12) return outcome;
  storage::Pool& pool = storage.pool();
  if (storage::get_setting(pool, company_id, "email_on_period_close", "false") == "true") {
    outcome.mail = mail::send_monthly_pl_email(pool, master_key, company_id, fiscal_year, period, std::nullopt);
  }
  if (storage::get_setting(pool, company_id, "budget_alert_enabled", "false") == "true") {
    outcome.budget_alerts =
        budgets::send_budget_alerts(pool, master_key, company_id, fiscal_year, period, std::nullopt);
  }
  return outcome;
}

}  // namespace mendavor::fiscal
