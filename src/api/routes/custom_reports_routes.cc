// The routes of the saved custom report definitions and of computing reports. The company of a
// POST is the body's `company_id`, else the query's, else "default", used exactly as sent; the GET
// routes take the query's. A report the request may not see answers as one that does not exist
// (404 "SavedReport"), and so does a change of a report it may not change. Run and preview answer
// the computed report; the two dashboard routes a list of items, each with its report or the
// reason it could not be computed.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/custom_reports/saved_report_records.h"
#include "core/clock.h"
#include "custom_reports/saved_reports.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

Reply list_saved_reports(RequestContext& ctx);
Reply create_saved_report(RequestContext& ctx);
Reply get_saved_report(RequestContext& ctx);
Reply update_saved_report(RequestContext& ctx);
Reply delete_saved_report(RequestContext& ctx);
Reply run_saved_report(RequestContext& ctx);
Reply preview_report(RequestContext& ctx);
Reply run_pinned_reports(RequestContext& ctx);
Reply run_reports_by_ids(RequestContext& ctx);

constexpr Permission kCustomReports = key_in_company("report.custom");
constexpr Permission kComputes = no_key("writes nothing: computes a report of a company the caller reaches");

const Route kRoutes[] = {
    {"GET", "/list", list_saved_reports},
    {"POST", "/create", create_saved_report, kCustomReports},
    {"GET", "/get", get_saved_report},
    {"POST", "/update", update_saved_report, kCustomReports},
    {"POST", "/delete", delete_saved_report, kCustomReports},
    {"POST", "/run", run_saved_report, kComputes},
    {"POST", "/preview", preview_report, kComputes},
    {"GET", "/dashboard", run_pinned_reports},
    {"GET", "/dashboard-data", run_reports_by_ids},
};

// The company of a write: the body's `company_id`, else the query's, else "default", as sent;
// reached, with the route's key.
Result<std::string> write_company(RequestContext& ctx, const std::optional<std::string>& body_company,
                                  const CompanyQuery& query) {
  return ctx.require_sent_company_access(body_company ? body_company : query.company_id);
}

// GET /list: {"items":[...]}, the reports the request sees, most recently updated text first.
Reply list_saved_reports(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(custom_reports::list_visible_reports(ctx.pool(), company, ctx.current_user_id())));
}

// GET /get?id=: the report with its definition.
Reply get_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(custom_reports::load_visible_report(ctx.pool(), company, ctx.current_user_id(), query.id)));
}

// POST /create: {"id":"rep_...","status":"created"}; the owner is the request's user.
Reply create_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<CreatePayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  auto id = TRY(custom_reports::create_report(ctx.pool(), company, ctx.current_user_id(), payload.definition));
  return object_response({{"id", id}, {"status", "created"}});
}

// POST /update: {"status":"updated"}; 404 for an id that names no report the user may change.
Reply update_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<UpdatePayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  TRY(custom_reports::edit_report(ctx.pool(), company, ctx.current_user_id(), payload.id, payload.edit,
                                  clock::to_sql_datetime(clock::now())));
  return object_response({{"status", "updated"}});
}

// POST /delete: {"status":"deleted"}; 404 when no report was deleted.
Reply delete_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<IdPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  TRY(custom_reports::remove_report(ctx.pool(), company, ctx.current_user_id(), payload.id));
  return object_response({{"status", "deleted"}});
}

// POST /run: the saved report, over the body's dates when it names any.
Reply run_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<RunPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  return json_response(
      TRY(custom_reports::run_saved_report(ctx.pool(), company, ctx.current_user_id(), payload.id, payload.period)));
}

// POST /preview: an unsaved definition, checked first.
Reply preview_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<PreviewPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  return json_response(TRY(custom_reports::preview_report(ctx.pool(), company, payload.config)));
}

// GET /dashboard: the pinned reports, most recently updated first.
Reply run_pinned_reports(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(custom_reports::pinned_dashboard(ctx.pool(), company, ctx.current_user_id())));
}

// GET /dashboard-data?ids=a,b: the named reports in the order of the ids, each once; 400 for more
// than 50 distinct ids.
Reply run_reports_by_ids(RequestContext& ctx) {
  auto query = TRY(ctx.query<DashboardDataQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(
      custom_reports::dashboard_by_ids(ctx.pool(), company, ctx.current_user_id(), query.ids.value_or(std::string()))));
}

}  // namespace

void mount_custom_reports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
