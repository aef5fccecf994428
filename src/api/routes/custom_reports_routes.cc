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
#include "api/routes/custom_reports/report_result_json.h"
#include "api/routes/custom_reports/saved_report_records.h"
#include "core/clock.h"
#include "core/validation.h"
#include "custom_reports/report_engine.h"
#include "custom_reports/saved_report_store.h"
#include "custom_reports/validate_report_config.h"
#include "json/json.h"
#include "json/optional_member.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using custom_reports::SavedReport;
using custom_reports::SavedReportSummary;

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

DomainError report_not_found(std::string_view id) {
  return DomainError::not_found("SavedReport", std::string(id));
}

// The company of a write: the body's `company_id`, else the query's, else "default", as sent;
// reached, with the route's key.
Result<std::string> write_company(RequestContext& ctx, const std::optional<std::string>& body_company,
                                  const CompanyQuery& query) {
  return ctx.require_sent_company_access(body_company ? body_company : query.company_id);
}

// The definition checked and in its stored form; the check's key as a Validation error.
Result<std::string> stored_config(const custom_reports::ReportConfig& config) {
  if (auto key = custom_reports::validate_report_config(config))
    return fail(DomainError::validation(std::string(*key)));
  return custom_reports::report_config_to_json(config);
}

Result<void> check_chart_type(std::string_view chart_type) {
  if (!custom_reports::valid_chart_type(chart_type))
    return fail(DomainError::validation("error.report.invalid_chart_type"));
  return {};
}

// NotFound unless the report is missing or the request may change it.
Result<void> require_changeable(RequestContext& ctx, std::string_view company, std::string_view id) {
  auto owner = TRY(custom_reports::saved_report_owner(ctx.pool(), company, id));
  if (owner && !custom_reports::changeable_by(*owner, ctx.current_user_id())) return fail(report_not_found(id));
  return {};
}

// The keys every answer about a report shares, up to `report_type`; `config` goes between.
void write_summary_head(json::Writer& w, const SavedReportSummary& report) {
  w.string_member("id", report.id);
  w.string_member("name", report.name);
  json::optional_member(w, "description", report.description);
  w.string_member("report_type", report.report_type);
}

void write_summary_tail(json::Writer& w, const SavedReportSummary& report) {
  w.string_member("visibility", report.visibility);
  json::optional_member(w, "owner_user_id", report.owner_user_id);
  w.string_member("chart_type", report.chart_type);
  w.key("pinned_dashboard");
  w.boolean(report.pinned_dashboard);
  w.string_member("created_at", report.created_at);
  w.string_member("updated_at", report.updated_at);
}

// GET /list: {"items":[...]}, the reports the request sees, most recently updated text first.
Reply list_saved_reports(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto user = ctx.current_user_id();
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const SavedReportSummary& report : TRY(custom_reports::list_saved_reports(ctx.pool(), company))) {
    if (!custom_reports::visible_to(report.visibility, report.owner_user_id, user)) continue;
    w.begin_object();
    write_summary_head(w, report);
    write_summary_tail(w, report);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /get?id=: the report with its definition; "config" is null when the stored text is no JSON.
Reply get_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto report = TRY(custom_reports::load_saved_report(ctx.pool(), company, query.id));
  if (!report ||
      !custom_reports::visible_to(report->summary.visibility, report->summary.owner_user_id, ctx.current_user_id())) {
    return fail(report_not_found(query.id));
  }
  json::Writer w;
  w.begin_object();
  write_summary_head(w, report->summary);
  w.key("config");
  if (auto config = json::parse(report->config_json)) {
    w.value(*config);
  } else {
    w.null();
  }
  write_summary_tail(w, report->summary);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /create: {"id":"rep_...","status":"created"}; the owner is the request's user.
Reply create_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<CreatePayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  std::string_view name = trim_white_space(payload.name);
  if (name.empty()) return fail(DomainError::validation("error.report.name_required"));
  auto config_json = TRY(stored_config(payload.config));
  TRY(check_chart_type(payload.chart_type));
  auto id = TRY(custom_reports::new_saved_report_id());
  TRY(custom_reports::insert_saved_report(ctx.pool(), {.id = id,
                                                       .company_id = company,
                                                       .name = std::string(name),
                                                       .description = payload.description,
                                                       .report_type = payload.report_type,
                                                       .config_json = std::move(config_json),
                                                       .visibility = payload.visibility,
                                                       .owner_user_id = ctx.current_user_id(),
                                                       .chart_type = payload.chart_type,
                                                       .pinned_dashboard = payload.pinned_dashboard}));
  json::Writer w;
  w.begin_object();
  w.string_member("id", id);
  w.string_member("status", "created");
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /update: {"status":"updated"}, also for an id that names no report (nothing changes then).
Reply update_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<UpdatePayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  custom_reports::SavedReportChange change{.name = payload.name,
                                           .description = payload.description,
                                           .visibility = payload.visibility,
                                           .chart_type = payload.chart_type,
                                           .pinned_dashboard = payload.pinned_dashboard,
                                           .updated_at = clock::now_rfc3339()};
  if (payload.config) change.config_json = TRY(stored_config(*payload.config));
  if (payload.chart_type) TRY(check_chart_type(*payload.chart_type));
  TRY(require_changeable(ctx, company, payload.id));
  TRY(custom_reports::update_saved_report(ctx.pool(), company, payload.id, change));
  return json_text_response(R"({"status":"updated"})");
}

// POST /delete: {"status":"deleted"}; 404 when no report was deleted.
Reply delete_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<IdPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  TRY(require_changeable(ctx, company, payload.id));
  if (TRY(custom_reports::delete_saved_report(ctx.pool(), company, payload.id)) == 0) {
    return fail(report_not_found(payload.id));
  }
  return json_text_response(R"({"status":"deleted"})");
}

// The run's dates over the saved range: a date sent replaces its end of the range, a missing end
// is kept from the saved range or left open ("1970-01-01", "2099-12-31"). Nothing sent: as saved.
void apply_run_period(custom_reports::ReportConfig& config, const RunPayload& payload) {
  if (!payload.date_from && !payload.date_to) return;
  const auto& saved = config.filter.date_range;
  custom_reports::DateRange range{
      payload.date_from.value_or(saved ? saved->from : std::string("1970-01-01")),
      payload.date_to.value_or(saved ? saved->to : std::string("2099-12-31")),
  };
  config.filter.date_range = std::move(range);
}

// The engine's answer, or its error text as a Validation error.
Reply computed_report(RequestContext& ctx, std::string_view company, const custom_reports::ReportConfig& config) {
  auto result = custom_reports::build_report_sql(ctx.pool(), company, config);
  if (!result) return fail(DomainError::validation(std::move(result).error()));
  json::Writer w;
  write_report_result(w, *result);
  return json_text_response(std::move(w).take());
}

// POST /run: the saved report, over the body's dates when it names any.
Reply run_saved_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<RunPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  auto report = TRY(custom_reports::load_saved_report(ctx.pool(), company, payload.id));
  if (!report ||
      !custom_reports::visible_to(report->summary.visibility, report->summary.owner_user_id, ctx.current_user_id())) {
    return fail(report_not_found(payload.id));
  }
  auto config = custom_reports::parse_report_config(report->config_json);
  if (!config) return fail(DomainError::validation("config JSON: " + config.error().describe()));
  apply_run_period(*config, payload);
  return computed_report(ctx, company, *config);
}

// POST /preview: an unsaved definition, checked first.
Reply preview_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<PreviewPayload>());
  auto company = TRY(write_company(ctx, payload.company_id, query));
  if (auto key = custom_reports::validate_report_config(payload.config)) {
    return fail(DomainError::validation(std::string(*key)));
  }
  return computed_report(ctx, company, payload.config);
}

// One dashboard item: the report's identity, then "result" or "error". A report that cannot be
// computed carries its reason and does not stop the others.
void write_dashboard_item(json::Writer& w, storage::Pool& pool, std::string_view company, const SavedReport& report) {
  w.begin_object();
  w.string_member("id", report.summary.id);
  w.string_member("name", report.summary.name);
  json::optional_member(w, "description", report.summary.description);
  w.string_member("chart_type", report.summary.chart_type);
  auto config = custom_reports::parse_report_config(report.config_json);
  if (!config) {
    w.string_member("error", "config JSON parse: " + config.error().describe());
  } else if (auto result = custom_reports::build_report_sql(pool, company, *config)) {
    w.key("result");
    write_report_result(w, *result);
  } else {
    w.string_member("error", result.error());
  }
  w.end_object();
}

// {"items":[...]} of the reports the request sees, in the given order.
Reply dashboard_items(RequestContext& ctx, std::string_view company, const std::vector<SavedReport>& reports) {
  const auto user = ctx.current_user_id();
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const SavedReport& report : reports) {
    if (custom_reports::visible_to(report.summary.visibility, report.summary.owner_user_id, user)) {
      write_dashboard_item(w, ctx.pool(), company, report);
    }
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /dashboard: the pinned reports, most recently updated first.
Reply run_pinned_reports(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return dashboard_items(ctx, company, TRY(custom_reports::list_pinned_reports(ctx.pool(), company)));
}

// GET /dashboard-data?ids=a,b: the named reports in the order of the ids (repeats repeated);
// unknown ids and reports the request does not see give no item. Every row is read before the
// first report is computed, so a failing read answers nothing partial.
Reply run_reports_by_ids(RequestContext& ctx) {
  auto query = TRY(ctx.query<DashboardDataQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  std::vector<SavedReport> reports;
  std::string_view ids = query.ids ? std::string_view(*query.ids) : std::string_view();
  while (!ids.empty()) {
    const std::size_t comma = ids.find(',');
    const std::string_view id = trim_white_space(ids.substr(0, comma));
    ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    if (id.empty()) continue;
    if (auto report = TRY(custom_reports::load_saved_report(ctx.pool(), company, id))) {
      reports.push_back(std::move(*report));
    }
  }
  return dashboard_items(ctx, company, reports);
}

}  // namespace

void mount_custom_reports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
