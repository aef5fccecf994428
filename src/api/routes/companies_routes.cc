// The routes of the company administration under /api/v1/companies.
//
// Who may do what: the list and the dashboard show only the companies the caller reaches; the
// creation, the workflow status and the purge need `admin.companies` through company `default`
// (the latter two also reach the company they act on); the two downloads hand out every company's
// books and every password hash, so they need `admin.settings` through `default`.
#include "api/routes/mounts.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/principal.h"
#include "api/records/company_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/companies/company_render.h"
#include "backup/database_image.h"
#include "backup/sql_dump.h"
#include "companies/company_store.h"
#include "core/clock.h"
#include "core/validation.h"
#include "json/record.h"
#include "records/company_records.h"
#include "storage/audit_log.h"

namespace mendavor::api {
namespace {

Reply list_companies(RequestContext& ctx);
Reply create_company(RequestContext& ctx);
Reply purge_company(RequestContext& ctx);
Reply download_database_file(RequestContext& ctx);
Reply download_sql_dump(RequestContext& ctx);
Reply company_dashboard(RequestContext& ctx);
Reply set_company_workflow(RequestContext& ctx);

constexpr std::string_view kCompaniesKey = "admin.companies";
constexpr std::string_view kWholeDatabaseKey = "admin.settings";
constexpr Permission kCompanies = key_in_default(kCompaniesKey);

const Route kRoutes[] = {
    {"GET", "/", list_companies},
    {"POST", "/", create_company, kCompanies},
    {"POST", "/purge", purge_company, kCompanies},
    {"GET", "/backup", download_database_file},
    {"GET", "/backup-sql", download_sql_dump},
    {"GET", "/dashboard", company_dashboard},
    {"PUT", "/{id}/workflow", set_company_workflow, kCompanies},
};

constexpr std::string_view kPurgeConfirmation = "Add ?confirm=YES to confirm deletion. This is irreversible!";
constexpr std::string_view kPurgedMessage =
    "All data for this company has been permanently deleted. Use XAF import to restore from backup.";

// The local time of `time` as "%Y%m%d-%H%M%S", for the download file names.
std::string file_stamp(clock::TimePoint time) {
  std::string stamp = clock::local_stamp(time);
  std::ranges::replace(stamp, '_', '-');
  return stamp;
}

http::Response attachment(std::string body, std::string_view content_type, std::string_view file_name) {
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", std::string(content_type));
  response.headers.set("content-disposition", fmt::format("attachment; filename=\"{}\"", file_name));
  response.body = std::move(body);
  return response;
}

// The caller as the company reach sees it.
companies::Caller reach_caller(const Principal& principal) {
  companies::Caller caller;
  if (!principal.has_user()) return caller;
  caller.user_id = principal.user_id;
  if (principal.kind == Principal::Kind::ApiKey) caller.bound_company = principal.key_company;
  return caller;
}

// GET /: {"items":[...]}, the companies the caller reaches; ordinary ones first, then scenarios.
Reply list_companies(RequestContext& ctx) {
  const auto reach = TRY(companies::company_reach(ctx.pool(), reach_caller(ctx.principal())));
  auto items = TRY(companies::list_companies(ctx.pool()));
  std::erase_if(items, [&reach](const auto& item) { return !reach.reaches(item.id); });
  return items_response(items);
}

// POST /: {"status":"created","id":as sent}, or {"status":"pending_approval",...} when a hard
// approval rule of company `default` holds the creation back.
Reply create_company(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateCompanyBody>());
  TRY(ctx.require_global_permission(kCompaniesKey));
  note_acted_company(ctx.request(), kDefaultCompany);
  const auto year = static_cast<std::int32_t>(clock::today_local().year());
  auto outcome =
      TRY(companies::create_company_through_gate(ctx.pool(), body.id, body.name, year, approval_requester(ctx)));
  if (outcome.held) return pending_approval_answer(outcome.pending_change_id);
  return change_status_answer("created", body.id);
}

// GET /dashboard: {"as_of","items":[...]}, one line per reached company that is not a scenario.
Reply company_dashboard(RequestContext& ctx) {
  const auto reach = TRY(companies::company_reach(ctx.pool(), reach_caller(ctx.principal())));
  return json_response(TRY(companies::company_dashboard(ctx.pool(), reach, clock::today_local())));
}

// PUT /{id}/workflow: {"status":"updated","id","workflow_status","workflow_status_at"}.
Reply set_company_workflow(RequestContext& ctx) {
  auto id = TRY(ctx.param("id"));
  auto body = TRY(ctx.body<WorkflowBody>());
  if (!companies::is_workflow_status(body.status)) {
    return fail(validation_error("error.workflow.invalid_status|status=" + body.status));
  }
  // The key, the caller's reach of the company and the company's existence (404 "Company").
  auto company = TRY(ctx.require_exact_company_access(id));
  companies::WorkflowChange change{body.status, clock::now_rfc3339(), ctx.current_user_id(), body.note};
  if (!TRY(companies::set_workflow_status(ctx.pool(), company, change))) {
    return fail(DomainError::not_found("Company", company));
  }
  insert_audit_log(ctx.pool(), company, "workflow_status_change", "company", company,
                   companies::workflow_audit_detail(change));
  return object_response(
      {{"status", "updated"}, {"id", company}, {"workflow_status", change.status}, {"workflow_status_at", change.at}});
}

// POST /purge?company_id=&confirm=YES: every row of the company and of its scenarios gone (hidden
// at once, deleted in batches); the answer names the scenarios.
Reply purge_company(RequestContext& ctx) {
  auto query = TRY(ctx.query<PurgeQuery>());
  if (query.confirm != "YES") return fail(validation_error(kPurgeConfirmation));
  auto company = TRY(ctx.require_exact_company_access(query.company_id));
  auto outcome = TRY(companies::purge_company(ctx.pool(), company));
  // The company's own audit rows are gone with it; the purge is remembered under `system`, and
  // so is this request's own audit row.
  note_acted_company(ctx.request(), "system");
  std::string details = fmt::format("Purged: {} relations, {} transactions", outcome.relations, outcome.transactions);
  if (!outcome.scenarios.empty()) details += fmt::format(", scenarios {}", fmt::join(outcome.scenarios, ", "));
  insert_audit_log(ctx.pool(), "system", "purge", "company", company, details);
  json::Value::Object deleted;
  for (const auto& [table, rows] : outcome.counts) deleted.emplace_back(std::string(table), rows);
  json::Value::Array scenarios(outcome.scenarios.begin(), outcome.scenarios.end());
  return object_response({{"status", "purged"},
                          {"company_id", company},
                          {"deleted", std::move(deleted)},
                          {"message", kPurgedMessage},
                          {"scenarios", std::move(scenarios)}});
}

// GET /backup: the database file as one consistent snapshot.
Reply download_database_file(RequestContext& ctx) {
  TRY(ctx.require_global_permission(kWholeDatabaseKey));
  auto image = backup::live_database_image(ctx.pool());
  if (!image) return fail(DomainError::export_error("Failed to read database: " + image.error().text()));
  std::string body(image->begin(), image->end());
  return attachment(std::move(body), "application/x-sqlite3",
                    fmt::format("mendavor-backup-{}.db", file_stamp(clock::now())));
}

// GET /backup-sql: the schema and every row as SQL, read in one read transaction.
Reply download_sql_dump(RequestContext& ctx) {
  TRY(ctx.require_global_permission(kWholeDatabaseKey));
  // "2026-03-01T10:15:02..." -> "2026-03-01 10:15:02", the local time of the start.
  std::string started = clock::to_local_rfc3339(clock::now()).substr(0, 19);
  started[10] = ' ';
  auto dump = TRY(backup::sql_dump(ctx.pool(), started));
  return attachment(std::move(dump), "application/sql; charset=utf-8",
                    fmt::format("mendavor-backup-{}.sql", file_stamp(clock::now())));
}

}  // namespace

void mount_companies(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
