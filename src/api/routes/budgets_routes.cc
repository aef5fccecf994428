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
#include "budgets/budget_alerts.h"
#include "budgets/budget_cells.h"
#include "budgets/budget_copy.h"
#include "budgets/budget_store.h"
#include "budgets/budget_variance.h"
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

using OptionalText = json::Codec<std::optional<std::string>>;

void write_cell(json::Writer& w, const budgets::BudgetCell& cell) {
  w.begin_object();
  w.key("account_id");
  w.string(cell.account_id);
  w.key("month");
  w.integer(cell.month);
  w.key("amount");
  w.string(cell.amount);
  w.key("note");
  OptionalText::write(w, cell.note);
  w.end_object();
}

void write_amount(json::Writer& w, std::string_view key, const Decimal& amount) {
  w.key(key);
  w.string(amount.to_string());
}

void write_account_variance(json::Writer& w, const budgets::AccountVariance& account) {
  w.begin_object();
  w.key("account_id");
  w.string(account.account_id);
  w.key("description");
  w.string(account.description);
  w.key("months");
  w.begin_array();
  for (std::size_t m = 0; m < account.months.size(); ++m) {
    w.begin_object();
    w.key("month");
    w.integer(static_cast<std::int64_t>(m + 1));
    write_amount(w, "budget", account.months[m].budget);
    write_amount(w, "actual", account.months[m].actual);
    write_amount(w, "variance", account.months[m].variance);
    w.end_object();
  }
  w.end_array();
  write_amount(w, "budget_total", account.budget_total);
  write_amount(w, "actual_total", account.actual_total);
  write_amount(w, "variance_total", account.variance_total);
  w.end_object();
}

// The alerts answer: `status`, `count`, `to` (left out when `recipient` is null, as in a preview;
// null when nothing was sent), then `items`.
http::Response alerts_answer(std::string_view status, const std::vector<budgets::BudgetAlertRow>& rows,
                             const std::optional<std::string>* recipient) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string(status);
  w.key("count");
  w.integer(static_cast<std::int64_t>(rows.size()));
  if (recipient) {
    w.key("to");
    OptionalText::write(w, *recipient);
  }
  w.key("items");
  w.begin_array();
  for (const budgets::BudgetAlertRow& row : rows) {
    w.begin_object();
    w.key("account_id");
    w.string(row.account_id);
    w.key("description");
    w.string(row.description);
    write_amount(w, "budget", row.budget);
    write_amount(w, "actual", row.actual);
    write_amount(w, "pct_used", row.pct_used);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /: the cells of a year by account number (as text) and month; not paged.
Reply list_budgets(RequestContext& ctx) {
  auto query = TRY(ctx.query<BudgetListQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const auto cells = TRY(budgets::list_budget_cells(ctx.pool(), company, query.year));
  json::Writer w;
  w.begin_object();
  w.key("year");
  w.integer(query.year);
  w.key("items");
  w.begin_array();
  for (const budgets::BudgetCell& cell : cells) write_cell(w, cell);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /: one cell.
Reply upsert_budget(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpsertBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(budgets::save_budget_cell(
      ctx.pool(), company, body.fiscal_year,
      {std::move(body.account_id), body.month, std::move(body.amount), std::move(body.note)}));
  return json_text_response(R"({"status":"saved"})");
}

// POST /bulk: cells of one year, all or nothing.
Reply bulk_upsert_budgets(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  std::vector<budgets::CellInput> items;
  items.reserve(body.items.size());
  for (BulkItem& item : body.items) {
    items.push_back({std::move(item.account_id), item.month, std::move(item.amount), std::move(item.note)});
  }
  const std::int64_t count = TRY(budgets::save_budget_batch(ctx.pool(), company, body.fiscal_year, items));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("saved");
  w.key("count");
  w.integer(count);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// DELETE /delete: one cell; "deleted" whether it existed or not.
Reply delete_budget(RequestContext& ctx) {
  auto query = TRY(ctx.query<BudgetCellQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  TRY(budgets::delete_budget_cell(ctx.pool(), {company, query.fiscal_year, query.account_id, query.month}));
  return json_text_response(R"({"status":"deleted"})");
}

// GET /variance: budget beside actual per account and month.
Reply budget_variance(RequestContext& ctx) {
  auto query = TRY(ctx.query<VarianceQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const auto variance = TRY(budgets::compute_budget_variance(ctx.pool(), company, query.year, query.account_id));
  json::Writer w;
  w.begin_object();
  w.key("year");
  w.integer(variance.year);
  w.key("items");
  w.begin_array();
  for (const budgets::AccountVariance& account : variance.items) write_account_variance(w, account);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /copy-from: a year's cells into another year, scaled.
Reply copy_budgets(RequestContext& ctx) {
  auto body = TRY(ctx.body<CopyFromBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto copied = TRY(budgets::copy_budget_year(ctx.pool(), company, body.source_year, body.target_year,
                                                    body.multiplier, body.overwrite));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("copied");
  w.key("source_year");
  w.integer(body.source_year);
  w.key("target_year");
  w.integer(body.target_year);
  w.key("source_count");
  w.integer(copied.source_count);
  w.key("copied");
  w.integer(copied.copied);
  write_amount(w, "multiplier", copied.multiplier);
  w.end_object();
  return json_text_response(std::move(w).take());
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
  if (body.dry_run) {
    const Decimal threshold = budgets::alert_threshold(ctx.pool(), company);
    return alerts_answer("preview", TRY(budgets::budget_alert_rows(ctx.pool(), threshold, company, body.year, month)),
                         nullptr);
  }
  if (body.to && !body.to->empty()) TRY(require_key_in_company(ctx.state(), ctx.request(), company, "admin.settings"));
  const secrets::MasterKey* master_key = TRY(ctx.master_key());
  const auto run = TRY(budgets::send_budget_alerts(ctx.pool(), *master_key, company, body.year, month, body.to));
  return alerts_answer(run.recipient ? "sent" : "nothing_to_alert", run.rows, &run.recipient);
}

}  // namespace

void mount_budgets(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
