// The recurring booking sweep: every company with recurring templates gets its due templates
// run; the outcome goes to the log only, and neither a blocked template nor one company's failure
// stops the others.
#include "templates/recurring.h"

#include "core/log.h"
#include "ledger/books.h"
#include "templates/run_due.h"

namespace mendavor::templates {

void run_recurring_bookings(const secrets::SecretsContext& context) {
  storage::Pool& pool = context.pool.pool();
  auto companies = pool.fetch_all("SELECT DISTINCT company_id FROM booking_templates WHERE is_recurring = 1");
  // Nothing to run when even the list cannot be read; the next pass tries again.
  if (!companies) return;
  for (const storage::Row& row : *companies) {
    auto company = row.text("company_id");
    if (!company) continue;
    auto items = run_due_templates(pool, *company);
    if (!items) {
      log::error("Recurring sweep failed for company {}: {}", *company, items.error().message());
      continue;
    }
    for (const RecurringRunItem& item : *items) {
      if (item.blocked_by) {
        log::warn("Recurring sweep: template {} of company {} blocked: {}", item.template_id, *company,
                  item.blocked_by->message());
      }
    }
    if (!items->empty()) {
      log::info("Recurring sweep: {} template(s) processed for company {}", items->size(), *company);
    }
  }
}

}  // namespace mendavor::templates
