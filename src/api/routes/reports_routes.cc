// The routes of the financial reports under /api/v1/reports. Every route is a GET that writes
// nothing, so no permission key guards it and read-only users reach it; the company it reports on
// is checked like any other (require_exact_company_access: an empty `company_id` is the company
// with the empty id, which has no books). The reports themselves live in src/reports.
#include "api/routes/mounts.h"

#include <type_traits>

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/report_json.h"
#include "core/clock.h"
#include "json/record.h"

// The query record of this module alone, in a named namespace so that its codec has ordinary
// linkage.
namespace mendavor::api::report_routes {

// The two years of the comparison; absent: last year and this year of the local clock.
struct ComparisonQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> year1;
  std::optional<std::int32_t> year2;
};

// The monthly trend's year (this UTC year when absent) and series: "both", "revenue", "expense".
struct TrendQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> kind;
};

// The aging's year (this local year when absent) and side: "creditors", else the debtors.
struct AgingQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> type;
};

// The forecast's weeks (12 when absent) and payment term in days (30 when absent).
struct ForecastQuery {
  std::optional<std::string> company_id;
  std::optional<std::uint32_t> weeks;
  std::optional<std::int64_t> payment_days;
};

}  // namespace mendavor::api::report_routes

namespace mendavor::json {

using namespace api::report_routes;  // NOLINT(google-build-using-namespace): the records read here

MENDAVOR_JSON_RECORD(ComparisonQuery);
MENDAVOR_JSON_RECORD(TrendQuery);
MENDAVOR_JSON_RECORD(AgingQuery);
MENDAVOR_JSON_RECORD(ForecastQuery);

constexpr FieldDef<ComparisonQuery> kComparisonQueryFields[] = {
    field<&ComparisonQuery::company_id>("company_id", Presence::Optional),
    field<&ComparisonQuery::year1>("year1", Presence::Optional),
    field<&ComparisonQuery::year2>("year2", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ComparisonQuery, kComparisonQueryFields)

constexpr FieldDef<TrendQuery> kTrendQueryFields[] = {
    field<&TrendQuery::company_id>("company_id", Presence::Optional),
    field<&TrendQuery::fiscal_year>("fiscal_year", Presence::Optional),
    field<&TrendQuery::kind>("kind", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(TrendQuery, kTrendQueryFields)

constexpr FieldDef<AgingQuery> kAgingQueryFields[] = {
    field<&AgingQuery::company_id>("company_id", Presence::Optional),
    field<&AgingQuery::fiscal_year>("fiscal_year", Presence::Optional),
    field<&AgingQuery::type>("type", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(AgingQuery, kAgingQueryFields)

constexpr FieldDef<ForecastQuery> kForecastQueryFields[] = {
    field<&ForecastQuery::company_id>("company_id", Presence::Optional),
    field<&ForecastQuery::weeks>("weeks", Presence::Optional),
    field<&ForecastQuery::payment_days>("payment_days", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ForecastQuery, kForecastQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

template <auto Build>
Reply report_route(RequestContext& ctx);
Reply aging_report(RequestContext& ctx);
Reply year_comparison(RequestContext& ctx);
Reply monthly_trend_report(RequestContext& ctx);
Reply liquidity_trend(RequestContext& ctx);
Reply missing_bookings_report(RequestContext& ctx);
Reply liquidity_forecast(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/trial-balance", report_route<reports::build_trial_balance>},
    {"GET", "/balance-sheet", report_route<reports::build_balance_sheet>},
    {"GET", "/profit-loss", report_route<reports::build_profit_loss>},
    {"GET", "/debtors", report_route<reports::debtors_report>},
    {"GET", "/creditors", report_route<reports::creditors_report>},
    {"GET", "/annual-accounts", report_route<reports::annual_accounts_report>},
    {"GET", "/aging", aging_report},
    {"GET", "/comparison", year_comparison},
    {"GET", "/monthly-trend", monthly_trend_report},
    {"GET", "/liquidity-trend", liquidity_trend},
    {"GET", "/missing-bookings", missing_bookings_report},
    {"GET", "/liquidity-forecast", liquidity_forecast},
    {"GET", "/stats", report_route<reports::dashboard_stats>},
};

// The company as sent ("default" when absent), once the caller reaches it.
Result<std::string> reported_company(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// The request of a ReportQuery route: the reached company, the fiscal year (this year of the
// local clock when absent) and the label texts.
Result<reports::ReportRequest> report_request(RequestContext& ctx, const ReportQuery& query) {
  auto company = TRY(reported_company(ctx, query.company_id));
  return reports::ReportRequest{std::move(company), query.fiscal_year.value_or(reports::current_local_year()),
                                query.date, query.from, query.to};
}

// A report of a ReportQuery route, built from the request or from its company and year.
template <auto Build>
Reply report_route(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  if constexpr (std::is_invocable_v<decltype(Build), storage::Pool&, const reports::ReportRequest&>) {
    return json_response(TRY(Build(ctx.pool(), request)));
  } else {
    return json_response(TRY(Build(ctx.pool(), request.company_id, request.fiscal_year)));
  }
}

Reply year_comparison(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::ComparisonQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const auto [year1, year2] = reports::comparison_years(query.year1, query.year2);
  return json_response(TRY(reports::year_comparison(ctx.pool(), company, year1, year2)));
}

Reply aging_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::AgingQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  return json_response(
      TRY(reports::aging_report(ctx.pool(), company, query.fiscal_year.value_or(reports::current_local_year()),
                                query.type.value_or("debtors"), clock::today_local())));
}

Reply monthly_trend_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::TrendQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  return json_response(TRY(reports::monthly_trend_report(
      ctx.pool(), company, query.fiscal_year.value_or(reports::current_utc_year()), query.kind.value_or("both"))));
}

Reply liquidity_trend(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(reported_company(ctx, query.company_id));
  return json_response(
      TRY(reports::liquidity_trend(ctx.pool(), company, query.fiscal_year.value_or(reports::current_utc_year()))));
}

Reply missing_bookings_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const Date today = clock::today_utc();
  return json_response(TRY(reports::missing_bookings_report(
      ctx.pool(), company, query.fiscal_year.value_or(static_cast<int>(today.year())), today)));
}

Reply liquidity_forecast(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::ForecastQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  reports::ForecastRequest request{std::move(company), query.weeks.value_or(12), query.payment_days.value_or(30),
                                   clock::today_utc()};
  return json_response(TRY(reports::liquidity_forecast(ctx.pool(), request)));
}

}  // namespace

void mount_reports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
