// The routes of the currency module under /api/v1/currency. The currencies and exchange rates are
// shared by every company, so every write of them (a rate typed in, a fetch, the currencies table
// and its sync) needs an installation administrator (`admin.settings` in `default`); the reads
// are open to every caller the gate lets through.
#include "api/routes/mounts.h"

#include "api/records/currency_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "currency/conversion.h"
#include "currency/currencies.h"
#include "currency/exchange_rates.h"
#include "currency/rate_service.h"
#include "currency/revaluation.h"
#include "currency/revaluation_booking.h"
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

std::string status_json(std::string_view status) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", status);
  w.end_object();
  return std::move(w).take();
}

// GET /rates?from=: the newest 100 stored rates, of one source currency when `from` is given.
Reply list_rates(RequestContext& ctx) {
  auto query = TRY(ctx.query<RatesQuery>());
  auto rates = TRY(currency::list_exchange_rates(ctx.pool(), query.from));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& rate : rates) {
    w.begin_object();
    w.key("id");
    w.integer(rate.id);
    w.string_member("from_currency", rate.from_currency);
    w.string_member("to_currency", rate.to_currency);
    w.string_member("rate", rate.rate);
    w.string_member("date", rate.date);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /rates: one rate typed in by hand, {"status":"saved"}.
Reply save_rate(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveRateBody>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::save_exchange_rate(ctx.pool(), body.from_currency, body.to_currency.value_or("EUR"), body.rate,
                                   body.date));
  return json_text_response(status_json("saved"));
}

// GET /convert?amount=&from=&to=&date=: {"amount","rate","converted"}.
Reply convert_currency(RequestContext& ctx) {
  auto query = TRY(ctx.query<ConvertQuery>());
  auto conversion = TRY(currency::convert_amount(ctx.pool(), query.amount, query.from, query.to.value_or("EUR"),
                                                 query.date.value_or("9999-12-31")));
  json::Writer w;
  w.begin_object();
  w.string_member("amount", conversion.amount.to_string());
  w.string_member("rate", conversion.rate.to_string());
  w.string_member("converted", conversion.converted.to_string());
  w.end_object();
  return json_text_response(std::move(w).take());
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
  auto outcome = TRY(currency::fetch_rates(ctx.pool(), request, currency::rate_service_url()));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "fetched");
  w.string_member("provider", request.provider);
  w.string_member("source", currency::kRateSource);
  w.string_member("date", outcome.date);
  w.key("rates_saved");
  w.integer(outcome.rates_saved);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /providers: the fixed catalogue of one provider.
Reply list_rate_providers(RequestContext&) {
  const auto& provider = currency::frankfurter_provider();
  json::Writer w;
  w.begin_object();
  w.key("providers");
  w.begin_array();
  w.begin_object();
  w.string_member("id", provider.id);
  w.string_member("name", provider.name);
  w.string_member("description", provider.description);
  w.string_member("url", provider.url);
  w.key("requires_key");
  w.boolean(provider.requires_key);
  w.end_object();
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /currencies/sync: the service's currencies not yet stored added as inactive rows.
Reply sync_currencies(RequestContext& ctx) {
  TRY(require_shared_tables_admin(ctx));
  auto outcome = TRY(currency::sync_currencies(ctx.pool(), currency::rate_service_url()));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "synced");
  w.key("total_available");
  w.integer(outcome.total_available);
  w.key("added");
  w.integer(outcome.added);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /currencies: every currency, active or not, by code.
Reply list_currencies(RequestContext& ctx) {
  auto currencies = TRY(currency::list_currencies(ctx.pool()));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& c : currencies) {
    w.begin_object();
    w.string_member("code", c.code);
    w.string_member("name", c.name);
    w.string_member("symbol", c.symbol);
    w.key("decimals");
    w.integer(c.decimals);
    w.key("active");
    w.boolean(c.active);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /currencies: inserts or replaces one currency, {"status":"saved","code":upper-cased}.
Reply save_currency(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveCurrencyBody>());
  TRY(require_shared_tables_admin(ctx));
  currency::Currency row{TRY(currency::normalize_currency_code(body.code)), body.name, body.symbol.value_or(""),
                         body.decimals.value_or(2), body.active.value_or(true)};
  TRY(currency::save_currency(ctx.pool(), row));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "saved");
  w.string_member("code", row.code);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// DELETE /currencies/delete?code=: {"status":"deleted"}, whether a row went or not.
Reply delete_currency(RequestContext& ctx) {
  auto query = TRY(ctx.query<CurrencyCodeQuery>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::delete_currency(ctx.pool(), query.code.value_or("")));
  return json_text_response(status_json("deleted"));
}

// POST /currencies/toggle: {"status":"updated","code":as sent,"active":as sent}.
Reply toggle_currency(RequestContext& ctx) {
  auto body = TRY(ctx.body<ToggleCurrencyBody>());
  TRY(require_shared_tables_admin(ctx));
  TRY(currency::set_currency_active(ctx.pool(), body.code, body.active));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "updated");
  w.string_member("code", body.code);
  w.key("active");
  w.boolean(body.active);
  w.end_object();
  return json_text_response(std::move(w).take());
}

void write_item(json::Writer& w, const currency::RevaluationItem& item) {
  w.begin_object();
  w.string_member("account_id", item.account_id);
  w.key("relation_id");
  json::Codec<std::optional<std::string>>::write(w, item.relation_id);
  w.key("invoice_ref");
  json::Codec<std::optional<std::string>>::write(w, item.invoice_ref);
  w.string_member("currency", item.currency);
  w.string_member("original_amount", item.original_amount.to_string());
  w.string_member("historical_base", item.historical_base.to_string());
  w.string_member("current_base", item.current_base.to_string());
  w.string_member("delta", item.delta.to_string());
  w.end_object();
}

// GET /revalue/preview?company_id=&year=&period=&as_of=: the items a revaluation would book.
Reply preview_revaluation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RevalueQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  Date day = TRY(currency::revaluation_date(query.year, query.period, query.as_of));
  auto items = TRY(currency::compute_revaluation_items(ctx.pool(), company, query.year, query.period, day));
  Decimal total;
  for (const auto& item : items) {
    auto sum = total.checked_add(item.delta);
    if (!sum) return fail(DomainError::validation("error.currency.amount_out_of_range"));
    total = *sum;
  }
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
  w.begin_array();
  for (const auto& item : items) write_item(w, item);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /revalue/apply?company_id=&year=&period=&as_of=: one booking of all items, or
// {"status":"no_adjustments","count":0}.
Reply apply_revaluation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RevalueQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  Date day = TRY(currency::revaluation_date(query.year, query.period, query.as_of));
  auto posting = TRY(currency::apply_revaluation(ctx.pool(), company, query.year, query.period, day));
  json::Writer w;
  w.begin_object();
  if (!posting.transaction_id) {
    w.string_member("status", "no_adjustments");
    w.key("count");
    w.integer(0);
  } else {
    w.string_member("status", "posted");
    w.key("transaction_id");
    w.integer(*posting.transaction_id);
    w.key("count");
    w.integer(posting.count);
    w.string_member("total_gain", posting.total_gain.to_string());
    w.string_member("total_loss", posting.total_loss.to_string());
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_currency(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
