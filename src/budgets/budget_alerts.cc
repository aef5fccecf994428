// The budget-overrun alerts: rows, recipient, mail.
#include "budgets/budget_alerts.h"

#include "budgets/budget_alert_mail.h"
#include "mail/send_email.h"
#include "storage/settings.h"

namespace mendavor::budgets {

// Runs the alert from threshold to sent mail and shapes the result for the caller. A run collects
// the rows first, stops when there are none, and then settles the address, builds the mail and
// sends it. The recipient is stored in the run after a successful send, and the report derives its
// status from that field. The preview selects rows with the same threshold but ends before any
// address or mail.
Result<BudgetAlertRun> send_budget_alerts(storage::Pool& pool, const secrets::MasterKey& master_key,
                                          std::string_view company_id, std::int32_t fiscal_year,
                                          std::uint8_t through_month, std::optional<std::string_view> recipient) {
  const Decimal threshold = alert_threshold(pool, company_id);
  BudgetAlertRun run{TRY(budget_alert_rows(pool, threshold, company_id, fiscal_year, through_month)), std::nullopt};
  if (run.rows.empty()) return run;

  std::string to = recipient && !recipient->empty() ? std::string(*recipient)
                                                    : storage::get_setting(pool, company_id, "notification_email", "");
  if (to.empty()) return fail(DomainError::validation("error.notification_email_missing"));

  const AlertMail mail = build_budget_alert_mail(fiscal_year, through_month, run.rows);
  if (auto sent = mail::send_email(pool, master_key, to, mail.subject, mail.body); !sent) {
    return fail(mail::mail_error(sent.error()));
  }
  run.recipient = std::move(to);
  return run;
}

Result<BudgetAlertReport> preview_budget_alerts(storage::Pool& pool, std::string_view company_id,
                                                std::int32_t fiscal_year, std::uint8_t through_month) {
  auto rows = TRY(budget_alert_rows(pool, alert_threshold(pool, company_id), company_id, fiscal_year, through_month));
  const auto count = static_cast<std::int64_t>(rows.size());
  // The empty value here leaves the outer optional of `to` unset, which marks the recipient as
  // absent.
  return BudgetAlertReport{"preview", count, std::nullopt, std::move(rows)};
}

BudgetAlertReport alert_report(BudgetAlertRun run) {
  // Counted before the rows are moved into the report, as a moved-from vector no longer tells
  // their number.
  const auto count = static_cast<std::int64_t>(run.rows.size());
  std::string status = run.recipient ? "sent" : "nothing_to_alert";
  // Moving the recipient fills the outer optional even when the inner one is empty, so a run that
  // sent nothing reports a recipient of none, unlike a preview.
  return BudgetAlertReport{std::move(status), count, std::move(run.recipient), std::move(run.rows)};
}

}  // namespace mendavor::budgets
