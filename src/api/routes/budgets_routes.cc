// The routes of the budgets under /api/v1/budgets: the cells of a year (list, write one, write a
// batch, remove one), the copy of a year into another, the variance against the posted bookings
// and the overrun alerts. Every write declares `ledger.manage`, like the rest of the ledger's
// set-up; the alerts too, since they mail the company's figures out over the installation's SMTP
// account. Naming the recipient of that mail needs `admin.settings` on top.
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/budget_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "budgets/budget_copy.h"
#include "core/clock.h"
#include "json/record.h"
#include "storage/pool.h"

namespace mendavor::api {
namespace {

Reply list_budgets(RequestContext& ctx);
Reply upsert_budget(RequestContext& ctx);
Reply bulk_upsert_budgets(RequestContext& ctx);
Reply delete_budget(RequestContext& ctx);
Reply budget_variance(RequestContext& ctx);
Reply copy_budgets(RequestContext& ctx);
Reply send_budget_alerts_handler(RequestContext& ctx);

constexpr Permission kManageLedger = key_in_company("ledger.manage");

const Route kRoutes[] = {
    {"GET", "/", list_budgets},
    {"POST", "/", upsert_budget, kManageLedger},
    {"POST", "/bulk", bulk_upsert_budgets, kManageLedger},
    {"DELETE", "/delete", delete_budget, kManageLedger},
    {"GET", "/variance", budget_variance},
    {"POST", "/copy-from", copy_budgets, kManageLedger},
    {"POST", "/send-alerts", send_budget_alerts_handler, kManageLedger},
};

// A query's company is used exactly as sent, `default` when absent.
Result<std::string> query_company(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// GET /: the cells of a year by account number (as text) and month; not paged.
Reply list_budgets(RequestContext& ctx) {
  auto query = TRY(ctx.query<BudgetListQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  return json_response(
      budgets::BudgetYear{query.year, TRY(budgets::list_budget_cells(ctx.pool(), company, query.year))});
}

// POST /: one cell.
Reply upsert_budget(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpsertBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(budgets::save_budget_cell(ctx.pool(), company, body.fiscal_year, body.cell));
  return object_response({{"status", "saved"}});
}

// POST /bulk: cells of one year, all or nothing.
Reply bulk_upsert_budgets(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const std::int64_t count = TRY(budgets::save_budget_batch(ctx.pool(), company, body.fiscal_year, body.items));
  return object_response({{"status", "saved"}, {"count", count}});
}

// DELETE /delete: one cell; {"status":"deleted","removed":true|false}, removed saying whether the
// cell held a budget.
Reply delete_budget(RequestContext& ctx) {
  auto query = TRY(ctx.query<BudgetCellQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const bool removed =
      TRY(budgets::delete_budget_cell(ctx.pool(), {company, query.fiscal_year, query.account_id, query.month}));
  return object_response({{"status", "deleted"}, {"removed", removed}});
}

// GET /variance: budget beside actual per account and month.
Reply budget_variance(RequestContext& ctx) {
  auto query = TRY(ctx.query<VarianceQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  return json_response(TRY(budgets::compute_budget_variance(ctx.pool(), company, query.year, query.account_id)));
}

// POST /copy-from: a year's cells into another year, scaled.
Reply copy_budgets(RequestContext& ctx) {
  auto body = TRY(ctx.body<CopyFromBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto copied = TRY(budgets::copy_budget_year(ctx.pool(), company, body.source_year, body.target_year,
                                                    body.multiplier, body.overwrite));
  return object_response({{"status", "copied"},
                          {"source_year", body.source_year},
                          {"target_year", body.target_year},
                          {"source_count", copied.source_count},
                          {"copied", copied.copied},
                          {"multiplier", copied.multiplier.to_string()}});
}

// POST /send-alerts: a preview of the alert rows, or the alert mail. A recipient named in the
// request would let any member mail the company's figures anywhere over the installation's SMTP
// account, so naming one is for those who hold `admin.settings` in the company; without one the
// mail goes to the company's `notification_email`.
Reply send_budget_alerts_handler(RequestContext& ctx) {
  auto body = TRY(ctx.body<AlertParams>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const std::uint8_t month =
      body.through_month.value_or(static_cast<std::uint8_t>(static_cast<unsigned>(clock::today_utc().month())));
  if (body.dry_run) return json_response(TRY(budgets::preview_budget_alerts(ctx.pool(), company, body.year, month)));
  if (body.to && !body.to->empty()) TRY(require_key_in_company(ctx.state(), ctx.request(), company, "admin.settings"));
  const secrets::MasterKey* master_key = TRY(ctx.master_key());
  auto run = TRY(budgets::send_budget_alerts(ctx.pool(), *master_key, company, body.year, month, body.to));
  return json_response(budgets::alert_report(std::move(run)));
}

}  // namespace

void mount_budgets(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
