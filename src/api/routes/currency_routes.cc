// The routes of the currency module under /api/v1/currency. The currencies and exchange rates are
// shared by every company, so every write of them (a rate typed in, a fetch, the currencies table
// and its sync) needs an installation administrator (`admin.settings` in `default`); the reads
// are open to every caller the gate lets through.
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/records/currency_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "bookings/revaluation_booking.h"
#include "core/query_fields.h"
#include "currency/conversion.h"
#include "currency/currencies.h"
#include "currency/exchange_rates.h"
#include "currency/rate_service.h"
#include "currency/revaluation.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

Reply list_rates(RequestContext& ctx);
Reply save_rate(RequestContext& ctx);
Reply convert_currency(RequestContext& ctx);
Reply fetch_rates(RequestContext& ctx);
Reply list_rate_providers(RequestContext& ctx);
Reply list_currencies(RequestContext& ctx);
Reply save_currency(RequestContext& ctx);
Reply delete_currency(RequestContext& ctx);
Reply sync_currencies(RequestContext& ctx);
Reply toggle_currency(RequestContext& ctx);
Reply preview_revaluation(RequestContext& ctx);
Reply apply_revaluation(RequestContext& ctx);

constexpr std::string_view kSharedTablesKey = "admin.settings";
constexpr Permission kSharedTables = key_in_default(kSharedTablesKey);

const Route kRoutes[] = {
    {"GET", "/rates", list_rates},
    {"POST", "/rates", save_rate, kSharedTables},
    {"GET", "/convert", convert_currency},
    {"POST", "/fetch", fetch_rates, kSharedTables},
    {"GET", "/providers", list_rate_providers},
    {"GET", "/currencies", list_currencies},
    {"POST", "/currencies", save_currency, kSharedTables},
    {"DELETE", "/currencies/delete", delete_currency, kSharedTables},
    {"POST", "/currencies/sync", sync_currencies, kSharedTables},
    {"POST", "/currencies/toggle", toggle_currency, kSharedTables},
    {"GET", "/revalue/preview", preview_revaluation},
    {"POST", "/revalue/apply", apply_revaluation, key_in_company("booking.create")},
};

// The shared tables are administered through company `default`; the audit row names it.
Result<void> require_shared_tables_admin(RequestContext& ctx) {
  TRY(ctx.require_global_permission(kSharedTablesKey));
  note_acted_company(ctx.request(), "default");
  return {};
}

// GET /rates?from=: the newest 100 stored rates, of one source currency when `from` is given.
Reply list_rates(RequestContext& ctx) {
  auto query = TRY(ctx.query<RatesQuery>());
  return items_response(TRY(currency::list_exchange_rates(ctx.pool(), query.from)));
}

// POST /rates: one rate typed in by hand, {"status":"saved"}.
Reply save_rate(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveRateBody>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::save_exchange_rate(ctx.pool(), body.from_currency, body.to_currency.value_or("EUR"), body.rate,
                                   body.date));
  return change_status_answer("saved");
}

// GET /convert?amount=&from=&to=&date=: {"amount","rate","converted"}.
Reply convert_currency(RequestContext& ctx) {
  auto query = TRY(ctx.query<ConvertQuery>());
  TRY(checked_query_date(query.date, "date"));
  return json_response(TRY(currency::convert_amount(ctx.pool(), query.amount, query.from, query.to.value_or("EUR"),
                                                    query.date.value_or("9999-12-31"))));
}

// POST /fetch?provider=&base=&date=&currencies=: the rates of the service stored, answered with
// the day they were stored under and how many.
Reply fetch_rates(RequestContext& ctx) {
  auto query = TRY(ctx.query<FetchRatesQuery>());
  TRY(require_shared_tables_admin(ctx));
  currency::FetchRequest request;
  if (query.provider) request.provider = *query.provider;
  if (query.base) request.base = *query.base;
  if (query.date) request.date = *query.date;
  if (query.currencies) request.currencies = *query.currencies;
  auto slot = TRY(ctx.enter_peer_call());
  auto outcome = TRY(currency::fetch_rates(ctx.pool(), request, currency::rate_service_url()));
  return object_response({{"status", "fetched"},
                          {"provider", request.provider},
                          {"source", currency::kRateSource},
                          {"date", outcome.date},
                          {"rates_saved", outcome.rates_saved}});
}

// GET /providers: the fixed catalogue of one provider.
Reply list_rate_providers(RequestContext&) {
  const auto& provider = currency::frankfurter_provider();
  json::Value::Object entry{{"id", provider.id},
                            {"name", provider.name},
                            {"description", provider.description},
                            {"url", provider.url},
                            {"requires_key", provider.requires_key}};
  return object_response({{"providers", json::Value::Array{std::move(entry)}}});
}

// POST /currencies/sync: the service's currencies not yet stored added as inactive rows.
Reply sync_currencies(RequestContext& ctx) {
  TRY(require_shared_tables_admin(ctx));
  auto slot = TRY(ctx.enter_peer_call());
  auto outcome = TRY(currency::sync_currencies(ctx.pool(), currency::rate_service_url()));
  return object_response(
      {{"status", "synced"}, {"total_available", outcome.total_available}, {"added", outcome.added}});
}

// GET /currencies: every currency, active or not, by code.
Reply list_currencies(RequestContext& ctx) {
  return items_response(TRY(currency::list_currencies(ctx.pool())));
}

// POST /currencies: inserts or replaces one currency, {"status":"saved","code":upper-cased}.
Reply save_currency(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveCurrencyBody>());
  TRY(require_shared_tables_admin(ctx));
  currency::Currency row{TRY(currency::normalize_currency_code(body.code)), body.name, body.symbol.value_or(""),
                         body.decimals.value_or(2), body.active.value_or(true)};
  TRY(currency::save_currency(ctx.pool(), row));
  return object_response({{"status", "saved"}, {"code", row.code}});
}

// DELETE /currencies/delete?code=: {"status":"deleted"}; 404 for a code no row has; 409 while
// bookings or a company's base currency use the code.
Reply delete_currency(RequestContext& ctx) {
  auto query = TRY(ctx.query<CurrencyCodeQuery>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::delete_currency(ctx.pool(), query.code.value_or("")));
  return change_status_answer("deleted");
}

// POST /currencies/toggle: {"status":"updated","code":as sent,"active":as sent}; 404 for a code no
// row has.
Reply toggle_currency(RequestContext& ctx) {
  auto body = TRY(ctx.body<ToggleCurrencyBody>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::set_currency_active(ctx.pool(), body.code, body.active));
  return object_response({{"status", "updated"}, {"code", body.code}, {"active", body.active}});
}

// GET /revalue/preview?company_id=&year=&period=&as_of=: the items a revaluation would book.
Reply preview_revaluation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RevalueQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  Date day = TRY(currency::revaluation_date(ctx.pool(), company, query.year, query.period, query.as_of));
  auto items = TRY(currency::compute_revaluation_items(ctx.pool(), company, query.year, query.period, day));
  const Decimal total = TRY(currency::total_delta(items));
  json::Writer w;
  w.begin_object();
  w.string_member("as_of", format_date(day));
  w.key("year");
  w.integer(query.year);
  w.key("period");
  w.integer(query.period);
  w.key("count");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.string_member("total_delta", total.to_string());
  w.key("items");
  json::Codec<std::vector<currency::RevaluationItem>>::write(w, items);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /revalue/apply?company_id=&year=&period=&as_of=: one booking of all items, or
// {"status":"no_adjustments","count":0}.
Reply apply_revaluation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RevalueQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  Date day = TRY(currency::revaluation_date(ctx.pool(), company, query.year, query.period, query.as_of));
  auto posting = TRY(bookings::apply_revaluation(ctx.pool(), company, query.year, query.period, day));
  if (!posting.transaction_id) return object_response({{"status", "no_adjustments"}, {"count", 0}});
  return object_response({{"status", "posted"},
                          {"transaction_id", *posting.transaction_id},
                          {"count", posting.count},
                          {"total_gain", posting.total_gain.to_string()},
                          {"total_loss", posting.total_loss.to_string()}});
}

}  // namespace

void mount_currency(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
