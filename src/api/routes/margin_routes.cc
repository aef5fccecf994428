// The routes of the margin scheme under /api/v1/margin. Registering, selling and writing off a
// good change the books (the first two book, the last takes stock out) and declare
// `booking.create`; the reads answer the register, the report and the monthly totals.
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/journals_routes.h"
#include "core/query_fields.h"
#include "fiscal/booking_period.h"
#include "json/record.h"
#include "json/written_member.h"
#include "margin/margin_good.h"
#include "margin/margin_register.h"
#include "margin/margin_report.h"
#include "margin/margin_sale.h"
#include "margin/margin_store.h"
#include "margin/period_totals.h"
#include "storage/pool.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(margin::CreateGoodBody);
MENDAVOR_JSON_RECORD(margin::SellGoodBody);
MENDAVOR_JSON_RECORD(margin::WriteOffBody);
MENDAVOR_JSON_RECORD(margin::MarginGood);
MENDAVOR_JSON_RECORD(margin::PeriodTotalRow);
MENDAVOR_JSON_RECORD(margin::MarginReport);

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<margin::CreateGoodBody> kCreateGoodBodyFields[] = {
    field<&margin::CreateGoodBody::company_id>("company_id", kOptional),
    field<&margin::CreateGoodBody::description>("description"),
    field<&margin::CreateGoodBody::purchase_date>("purchase_date"),
    field<&margin::CreateGoodBody::purchase_price>("purchase_price"),
    field<&margin::CreateGoodBody::purchase_relation_id>("purchase_relation_id", kOptional),
    field<&margin::CreateGoodBody::category>("category", kOptional),
    field<&margin::CreateGoodBody::auto_book>("auto_book", kOptional),
    field<&margin::CreateGoodBody::payment_account>("payment_account", kOptional),
    field<&margin::CreateGoodBody::journal_id>("journal_id", kOptional),
};
MENDAVOR_JSON_FIELDS(margin::CreateGoodBody, kCreateGoodBodyFields)

constexpr FieldDef<margin::SellGoodBody> kSellGoodBodyFields[] = {
    field<&margin::SellGoodBody::company_id>("company_id", kOptional),
    field<&margin::SellGoodBody::good_id>("good_id"),
    field<&margin::SellGoodBody::sale_date>("sale_date"),
    field<&margin::SellGoodBody::sale_price>("sale_price"),
    field<&margin::SellGoodBody::sale_relation_id>("sale_relation_id", kOptional),
    field<&margin::SellGoodBody::payment_account>("payment_account", kOptional),
    field<&margin::SellGoodBody::journal_id>("journal_id", kOptional),
};
MENDAVOR_JSON_FIELDS(margin::SellGoodBody, kSellGoodBodyFields)

constexpr FieldDef<margin::WriteOffBody> kWriteOffBodyFields[] = {
    field<&margin::WriteOffBody::company_id>("company_id", kOptional),
    field<&margin::WriteOffBody::good_id>("good_id"),
    field<&margin::WriteOffBody::reason>("reason", kOptional),
};
MENDAVOR_JSON_FIELDS(margin::WriteOffBody, kWriteOffBodyFields)

// Answers only: sixteen keys, absent values as null.
constexpr FieldDef<margin::MarginGood> kMarginGoodFields[] = {
    field<&margin::MarginGood::id>("id"),
    field<&margin::MarginGood::company_id>("company_id"),
    field<&margin::MarginGood::description>("description"),
    field<&margin::MarginGood::purchase_date>("purchase_date"),
    field<&margin::MarginGood::purchase_price>("purchase_price"),
    field<&margin::MarginGood::purchase_relation_id>("purchase_relation_id", kOptional),
    field<&margin::MarginGood::purchase_transaction_id>("purchase_transaction_id", kOptional),
    field<&margin::MarginGood::sale_date>("sale_date", kOptional),
    field<&margin::MarginGood::sale_price>("sale_price", kOptional),
    field<&margin::MarginGood::sale_relation_id>("sale_relation_id", kOptional),
    field<&margin::MarginGood::sale_transaction_id>("sale_transaction_id", kOptional),
    field<&margin::MarginGood::status>("status"),
    field<&margin::MarginGood::category>("category"),
    field<&margin::MarginGood::created_at>("created_at"),
    field<&margin::MarginGood::margin>("margin", kOptional),
    field<&margin::MarginGood::vat_on_margin>("vat_on_margin", kOptional),
};
MENDAVOR_JSON_FIELDS(margin::MarginGood, kMarginGoodFields)

constexpr FieldDef<margin::PeriodTotalRow> kPeriodTotalRowFields[] = {
    field<&margin::PeriodTotalRow::fiscal_year>("fiscal_year"),
    field<&margin::PeriodTotalRow::period_number>("period_number"),
    field<&margin::PeriodTotalRow::total_purchases>("total_purchases"),
    field<&margin::PeriodTotalRow::total_sales>("total_sales"),
    field<&margin::PeriodTotalRow::margin>("margin"),
    field<&margin::PeriodTotalRow::vat_on_margin>("vat_on_margin"),
};
MENDAVOR_JSON_FIELDS(margin::PeriodTotalRow, kPeriodTotalRowFields)

void write_goods_sold(Writer& w, const margin::MarginReport& report) {
  w.integer(static_cast<std::int64_t>(report.items.size()));
}

// Answers only.
constexpr FieldDef<margin::MarginReport> kMarginReportFields[] = {
    field<&margin::MarginReport::period>("period"),
    field<&margin::MarginReport::method>("method"),
    field_in<&margin::MarginReport::totals, &margin::MarginTotals::purchases>("total_purchases"),
    field_in<&margin::MarginReport::totals, &margin::MarginTotals::sales>("total_sales"),
    field_in<&margin::MarginReport::totals, &margin::MarginTotals::margin>("total_margin"),
    field_in<&margin::MarginReport::totals, &margin::MarginTotals::vat>("total_vat"),
    field<&margin::MarginReport::goods_in_stock>("goods_in_stock"),
    written_member<margin::MarginReport>("goods_sold", write_goods_sold),
    field<&margin::MarginReport::items>("items"),
};
MENDAVOR_JSON_FIELDS(margin::MarginReport, kMarginReportFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply list_margin_goods(RequestContext& ctx);
Reply create_margin_good(RequestContext& ctx);
Reply get_margin_good(RequestContext& ctx);
Reply sell_margin_good(RequestContext& ctx);
Reply write_off_margin_good(RequestContext& ctx);
Reply margin_scheme_report(RequestContext& ctx);
Reply list_margin_period_totals(RequestContext& ctx);

constexpr Permission kCreateBooking = key_in_company("booking.create");

const Route kRoutes[] = {
    {"GET", "/goods", list_margin_goods},
    {"POST", "/goods", create_margin_good, kCreateBooking},
    {"GET", "/goods/get", get_margin_good},
    {"POST", "/goods/sell", sell_margin_good, kCreateBooking},
    {"POST", "/goods/write-off", write_off_margin_good, kCreateBooking},
    {"GET", "/report", margin_scheme_report},
    {"GET", "/period-totals", list_margin_period_totals},
};

// The company a margin route acts on: as sent, "default" when absent.
Result<std::string> company_of(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// GET /goods: the company's goods, the latest purchase first, filtered as asked.
Reply list_margin_goods(RequestContext& ctx) {
  auto query = TRY(ctx.query<MarginGoodsQuery>());
  auto company = TRY(company_of(ctx, query.company_id));
  auto status =
      TRY(checked_optional_choice(query.status, "status", {margin::kInStock, margin::kSold, margin::kWrittenOff}));
  const auto from = TRY(checked_query_date(query.date_from, "date_from"));
  const auto to = TRY(checked_query_date(query.date_to, "date_to"));
  TRY(check_date_order(from, to, "date_from"));
  const margin::GoodsFilter filter{std::move(status), query.category, query.date_from, query.date_to};
  return json_response(TRY(margin::list_goods(ctx.pool(), company, filter)));
}

// GET /goods/get: one good; a good of another company is not found.
Reply get_margin_good(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(company_of(ctx, query.company_id));
  auto good = TRY(margin::find_good(ctx.pool(), company, query.id));
  if (!good) return fail(DomainError::not_found("MarginGood", query.id));
  return json_response(*good);
}

// POST /goods: registers a good, with its purchase booking when asked; a purchase like an earlier
// one answers the duplicate warning unless `force=true`.
Reply create_margin_good(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<margin::CreateGoodBody>());
  auto company = TRY(company_of(ctx, body.company_id));
  auto outcome = TRY(margin::create_margin_good(ctx.pool(), company, body, query.force, approval_requester(ctx)));
  if (const auto* duplicate = std::get_if<posting::DuplicateWarning>(&outcome)) {
    return duplicate_warning_answer(*duplicate);
  }
  const auto& created = std::get<margin::CreatedGood>(outcome);
  json::Value answer = json::Value::object();
  answer.set("status", "created");
  answer.set("id", created.id);
  answer.set("transaction_id", created.transaction_id ? json::Value(*created.transaction_id) : json::Value());
  return json_response(with_posted_after_failure(std::move(answer), created.posted_after_failure));
}

// POST /goods/sell: sells a good in stock and books the sale.
Reply sell_margin_good(RequestContext& ctx) {
  auto body = TRY(ctx.body<margin::SellGoodBody>());
  auto company = TRY(company_of(ctx, body.company_id));
  const margin::SaleOutcome sale = TRY(margin::sell_margin_good(ctx.storage(), company, body));
  return object_response({{"status", "sold"},
                          {"id", body.good_id},
                          {"transaction_id", sale.transaction_id},
                          {"margin", sale.figures.margin.to_string()},
                          {"vat_on_margin", sale.figures.vat_on_margin.to_string()}});
}

// POST /goods/write-off: takes a good in stock out of stock; the reason is not kept.
Reply write_off_margin_good(RequestContext& ctx) {
  auto body = TRY(ctx.body<margin::WriteOffBody>());
  auto company = TRY(company_of(ctx, body.company_id));
  TRY(margin::write_off_margin_good(ctx.pool(), company, body.good_id));
  return object_response({{"status", "written_off"}, {"id", body.good_id}});
}

// GET /report: the goods sold in the year or quarter with their totals.
Reply margin_scheme_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<MarginReportQuery>());
  auto company = TRY(company_of(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  TRY(checked_optional_range(query.quarter, "quarter", 1, 4));
  return json_response(TRY(margin::margin_scheme_report(ctx.pool(), company, year, query.quarter)));
}

// GET /period-totals: the twelve months of the year, each recomputed first.
Reply list_margin_period_totals(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(company_of(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(TRY(margin::list_margin_period_totals(ctx.pool(), company, year)));
}

}  // namespace

void mount_margin(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
