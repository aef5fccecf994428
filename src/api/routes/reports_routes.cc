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
#include "core/query_fields.h"
#include "fiscal/booking_period.h"
#include "json/record.h"
#include "ledger/books.h"

// The query record of this module alone, in a named namespace so that its codec has ordinary
// linkage.
namespace mendavor::api::report_routes {

// The two years of the comparison; absent: the year before the company's current fiscal year, and
// that year.
struct ComparisonQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> year1;
  std::optional<std::int32_t> year2;
};

// The monthly trend's year and series: "both" (absent), "revenue" or "expense".
struct TrendQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> kind;
};

// The aging's year and side: "debtors" (absent) or "creditors".
struct AgingQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> type;
};

// The forecast's weeks (1..52, 12 when absent) and payment term in days (0..365, 30 when absent).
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

// Which of the day fields of a ReportQuery a statement reads; the others are refused, naming the
// field that sets what the client meant (a P&L is cut by from/to, the trial balance by `date`).
enum class Days : std::uint8_t { CutOff, Range, YearOnly };

template <auto Build, Days Read>
Reply report_route(RequestContext& ctx);
Reply aging_report(RequestContext& ctx);
Reply year_comparison(RequestContext& ctx);
Reply monthly_trend_report(RequestContext& ctx);
Reply liquidity_trend(RequestContext& ctx);
Reply missing_bookings_report(RequestContext& ctx);
Reply liquidity_forecast(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/trial-balance", report_route<reports::build_trial_balance, Days::CutOff>},
    {"GET", "/balance-sheet", report_route<reports::build_balance_sheet, Days::CutOff>},
    {"GET", "/profit-loss", report_route<reports::build_profit_loss, Days::Range>},
    {"GET", "/debtors", report_route<reports::debtors_report, Days::YearOnly>},
    {"GET", "/creditors", report_route<reports::creditors_report, Days::YearOnly>},
    {"GET", "/annual-accounts", report_route<reports::annual_accounts_report, Days::YearOnly>},
    {"GET", "/aging", aging_report},
    {"GET", "/comparison", year_comparison},
    {"GET", "/monthly-trend", monthly_trend_report},
    {"GET", "/liquidity-trend", liquidity_trend},
    {"GET", "/missing-bookings", missing_bookings_report},
    {"GET", "/liquidity-forecast", liquidity_forecast},
    {"GET", "/stats", report_route<reports::dashboard_stats, Days::YearOnly>},
};

// The company as sent ("default" when absent), once the caller reaches it.
Result<std::string> reported_company(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// The day fields the route does not read, refused.
Result<void> check_unread_days(const ReportQuery& query, Days read) {
  const bool cut_off = read == Days::CutOff;
  const bool range = read == Days::Range;
  if (query.date && !cut_off) return fail(query_field_error("date", range ? "from,to" : "fiscal_year"));
  if (query.from && !range) return fail(query_field_error("from", cut_off ? "date" : "fiscal_year"));
  if (query.to && !range) return fail(query_field_error("to", cut_off ? "date" : "fiscal_year"));
  return {};
}

// The year a statement is asked: `fiscal_year` when sent, else the fiscal year the first asked
// day falls in (a P&L of June 2024 is one of 2024), else the company's current fiscal year.
Result<std::int32_t> statement_year(RequestContext& ctx, std::string_view company, std::optional<std::int32_t> asked,
                                    const std::optional<Date>& day) {
  if (asked || !day) return fiscal::requested_fiscal_year(ctx.pool(), company, asked);
  return TRY(fiscal::booking_period_of(ctx.pool(), company, *day)).fiscal_year;
}

// The request of a ReportQuery route: the reached company, the fiscal year and the booking days
// the figures cover (the whole year unless the route's day fields cut it).
Result<reports::ReportRequest> report_request(RequestContext& ctx, const ReportQuery& query, Days read) {
  auto company = TRY(reported_company(ctx, query.company_id));
  TRY(check_unread_days(query, read));
  const auto date = TRY(checked_query_date(query.date, "date"));
  const auto from = TRY(checked_query_date(query.from, "from"));
  const auto to = TRY(checked_query_date(query.to, "to"));
  const std::int32_t year = TRY(statement_year(ctx, company, query.fiscal_year, from ? from : to ? to : date));
  const auto span = TRY(ledger::fiscal_year_span(ctx.pool(), company, year));
  if (read == Days::CutOff) {
    return reports::statement_request(std::move(company), year, span.first_day, span.last_day, {std::nullopt, "date"},
                                      {date, "date"});
  }
  return reports::statement_request(std::move(company), year, span.first_day, span.last_day, {from, "from"},
                                    {to, "to"});
}

// A report of a ReportQuery route, built from the request or from its company and year.
template <auto Build, Days Read>
Reply report_route(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>()), Read));
  if constexpr (std::is_invocable_v<decltype(Build), storage::Pool&, const reports::ReportRequest&>) {
    return json_response(TRY(Build(ctx.pool(), request)));
  } else {
    return json_response(TRY(Build(ctx.pool(), request.company_id, request.fiscal_year)));
  }
}

// The keys by which the other reports take their year or their days. The comparison takes its two
// years from `year1` and `year2` alone and compares whole years, so it refuses them rather than
// answering the default years for a request that asked for others.
Result<void> check_comparison_keys(const RequestContext& ctx) {
  for (const auto& [key, text] : parse_form_pairs(ctx.request().query)) {
    for (std::string_view unread : {"fiscal_year", "year", "date", "from", "to"}) {
      if (key == unread) return fail(query_field_error(key, "year1,year2"));
    }
  }
  return {};
}

Reply year_comparison(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::ComparisonQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  TRY(check_comparison_keys(ctx));
  const std::int32_t current = TRY(fiscal::current_fiscal_year(ctx.pool(), company));
  // Each year defaults on its own: only `year2` given still compares the year before the current one with it.
  const std::int32_t year1 =
      TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.year1.value_or(current - 1), "year1"));
  const std::int32_t year2 =
      TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.year2.value_or(current), "year2"));
  return json_response(TRY(reports::year_comparison(ctx.pool(), company, year1, year2)));
}

Reply aging_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::AgingQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  const std::string type = TRY(checked_query_choice(query.type, "type", {"debtors", "creditors"}, "debtors"));
  return json_response(TRY(reports::aging_report(ctx.pool(), company, year, type, clock::today_local())));
}

Reply monthly_trend_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::TrendQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  const std::string kind = TRY(checked_query_choice(query.kind, "kind", {"both", "revenue", "expense"}, "both"));
  return json_response(TRY(reports::monthly_trend_report(ctx.pool(), company, year, kind)));
}

Reply liquidity_trend(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(TRY(reports::liquidity_trend(ctx.pool(), company, year)));
}

Reply missing_bookings_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(TRY(reports::missing_bookings_report(ctx.pool(), company, year, clock::today_utc())));
}

Reply liquidity_forecast(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::ForecastQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const auto weeks = TRY(checked_query_range(query.weeks, "weeks", 1, 52, 12));
  const auto payment_days = TRY(checked_query_range(query.payment_days, "payment_days", 0, 365, 30));
  const Date today = clock::today_utc();
  const std::int32_t year = TRY(fiscal::booking_period_of(ctx.pool(), company, today)).fiscal_year;
  reports::ForecastRequest request{std::move(company), static_cast<std::uint32_t>(weeks), payment_days, today, year};
  return json_response(TRY(reports::liquidity_forecast(ctx.pool(), request)));
}

}  // namespace

void mount_reports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
