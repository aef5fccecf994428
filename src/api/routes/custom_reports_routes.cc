// The routes of the saved custom report definitions. The company of a write is the body's
// `company_id`, else the query's, else "default", used exactly as sent; list and get take the
// query's. A report the request may not see answers as one that does not exist (404
// "SavedReport"), and so does a change of a report it may not change.
#include "api/routes/custom_reports_routes.h"

#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/custom_reports/saved_report_records.h"
#include "core/clock.h"
#include "core/validation.h"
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

constexpr Permission kCustomReports = key_in_company("report.custom");

const Route kRoutes[] = {
    {"GET", "/list", list_saved_reports},
    {"POST", "/create", create_saved_report, kCustomReports},
    {"GET", "/get", get_saved_report},
    {"POST", "/update", update_saved_report, kCustomReports},
    {"POST", "/delete", delete_saved_report, kCustomReports},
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

}  // namespace

void mount_custom_reports(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
