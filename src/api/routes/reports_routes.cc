// The routes of the financial reports under /api/v1/reports. Every route is a GET that writes
// nothing, so no permission key guards it and read-only users reach it; the company it reports on
// is checked like any other (require_exact_company_access: an empty `company_id` is the company
// with the empty id, which has no books). The reports themselves live in src/reports.
#include "api/routes/reports_routes.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/report_json.h"
#include "json/record.h"
#include "reports/annual_accounts.h"
#include "reports/dashboard_stats.h"
#include "reports/year_comparison.h"

// The query record of this module alone, in a named namespace so that its codec has ordinary
// linkage.
namespace mendavor::api::report_routes {

// The two years of the comparison; absent: last year and this year of the local clock.
struct ComparisonQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> year1;
  std::optional<std::int32_t> year2;
};

}  // namespace mendavor::api::report_routes

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::report_routes::ComparisonQuery);

const RecordDesc<api::report_routes::ComparisonQuery>& Codec<api::report_routes::ComparisonQuery>::desc() {
  using api::report_routes::ComparisonQuery;
  static constexpr FieldDef<ComparisonQuery> kFields[] = {
      field<&ComparisonQuery::company_id>("company_id", Presence::Optional),
      field<&ComparisonQuery::year1>("year1", Presence::Optional),
      field<&ComparisonQuery::year2>("year2", Presence::Optional),
  };
  static constexpr RecordDesc<ComparisonQuery> kDesc{"ComparisonQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::report_routes::ComparisonQuery)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply trial_balance_report(RequestContext& ctx);
Reply balance_sheet_report(RequestContext& ctx);
Reply profit_loss_report(RequestContext& ctx);
Reply debtors_report(RequestContext& ctx);
Reply creditors_report(RequestContext& ctx);
Reply annual_accounts_report(RequestContext& ctx);
Reply year_comparison(RequestContext& ctx);
Reply dashboard_stats(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/trial-balance", trial_balance_report},
    {"GET", "/balance-sheet", balance_sheet_report},
    {"GET", "/profit-loss", profit_loss_report},
    {"GET", "/debtors", debtors_report},
    {"GET", "/creditors", creditors_report},
    {"GET", "/annual-accounts", annual_accounts_report},
    {"GET", "/comparison", year_comparison},
    {"GET", "/stats", dashboard_stats},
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

Reply trial_balance_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::build_trial_balance(ctx.pool(), request)));
}

Reply balance_sheet_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::build_balance_sheet(ctx.pool(), request)));
}

Reply profit_loss_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::build_profit_loss(ctx.pool(), request)));
}

Reply debtors_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::debtors_report(ctx.pool(), request.company_id, request.fiscal_year)));
}

Reply creditors_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::creditors_report(ctx.pool(), request.company_id, request.fiscal_year)));
}

Reply annual_accounts_report(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::annual_accounts_report(ctx.pool(), request)));
}

// Each year defaults on its own: only `year2` given still compares last calendar year with it.
Reply year_comparison(RequestContext& ctx) {
  auto query = TRY(ctx.query<report_routes::ComparisonQuery>());
  auto company = TRY(reported_company(ctx, query.company_id));
  const std::int32_t this_year = reports::current_local_year();
  return json_response(TRY(
      reports::year_comparison(ctx.pool(), company, query.year1.value_or(this_year - 1), query.year2.value_or(this_year))));
}

Reply dashboard_stats(RequestContext& ctx) {
  auto request = TRY(report_request(ctx, TRY(ctx.query<ReportQuery>())));
  return json_response(TRY(reports::dashboard_stats(ctx.pool(), request.company_id, request.fiscal_year)));
}

}  // namespace

void mount_reports(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
