// The accountant's workbench: the routes, their request records and their answers.
//
// Who may do what: setting the workflow status is the company administration's write, so the bulk
// form needs `admin.companies` through company `default` like the single-company route, checked
// once before the list is worked through. The archive of annual reports only reads, like the
// single report's download, so company access is its check. Either way each listed company must
// be reached by the caller; one that is not is reported like a company that does not exist, and
// nothing is done to it or read from it.
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/error_response.h"
#include "api/permissions.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "companies/workbench_store.h"
#include "core/clock.h"
#include "core/log.h"
#include "exports/export_archive.h"
#include "json/record.h"
#include "storage/audit_log.h"
#include "workbench/annual_report_archive.h"

namespace mendavor::api {

// POST /bulk-workflow.
struct BulkWorkflowBody {
  std::vector<std::string> company_ids;
  std::string status;
  std::optional<std::string> note;
};

// Its answer.
struct BulkWorkflowAnswer {
  std::string status = "applied";
  companies::BulkWorkflowOutcome outcome;
  std::string new_status;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::BulkWorkflowBody);

constexpr FieldDef<api::BulkWorkflowBody> kBulkWorkflowBodyFields[] = {
    field<&api::BulkWorkflowBody::company_ids>("company_ids"),
    field<&api::BulkWorkflowBody::status>("status"),
    field<&api::BulkWorkflowBody::note>("note", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::BulkWorkflowBody, kBulkWorkflowBodyFields)

MENDAVOR_JSON_RECORD(companies::FailedCompany);

constexpr FieldDef<companies::FailedCompany> kFailedCompanyFields[] = {
    field<&companies::FailedCompany::company_id>("company_id"),
    field<&companies::FailedCompany::error_key>("error_key"),
};
MENDAVOR_JSON_FIELDS(companies::FailedCompany, kFailedCompanyFields)

MENDAVOR_JSON_RECORD(api::BulkWorkflowAnswer);

using companies::BulkWorkflowOutcome;
constexpr FieldDef<api::BulkWorkflowAnswer> kBulkWorkflowAnswerFields[] = {
    field<&api::BulkWorkflowAnswer::status>("status"),
    field_in<&api::BulkWorkflowAnswer::outcome, &BulkWorkflowOutcome::updated>("updated"),
    field_in<&api::BulkWorkflowAnswer::outcome, &BulkWorkflowOutcome::failed>("failed"),
    field<&api::BulkWorkflowAnswer::new_status>("new_status"),
};
MENDAVOR_JSON_FIELDS(api::BulkWorkflowAnswer, kBulkWorkflowAnswerFields)

// POST /bulk-jaarrekening.
MENDAVOR_JSON_RECORD(workbench::ArchiveRequest);

constexpr FieldDef<workbench::ArchiveRequest> kArchiveRequestFields[] = {
    field<&workbench::ArchiveRequest::company_ids>("company_ids"),
    field<&workbench::ArchiveRequest::fiscal_year>("fiscal_year"),
    field<&workbench::ArchiveRequest::post_result_destination>("post_result_destination", Presence::Defaulted),
    field<&workbench::ArchiveRequest::exclude_result_accounts>("exclude_result_accounts", Presence::Defaulted),
};
MENDAVOR_JSON_NAMED_FIELDS(workbench::ArchiveRequest, "BulkJaarrekeningBody", kArchiveRequestFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply bulk_update_workflow_status(RequestContext& ctx);
Reply bulk_export_annual_reports(RequestContext& ctx);

constexpr std::string_view kCompaniesKey = "admin.companies";

const Route kRoutes[] = {
    {"POST", "/bulk-workflow", bulk_update_workflow_status, key_in_default(kCompaniesKey)},
    {"POST", "/bulk-jaarrekening", bulk_export_annual_reports,
     no_key("writes nothing: packs the annual reports of the listed companies the caller reaches")},
};

// The most companies one archive takes: every report is rendered in the request, one after
// another, and the whole archive is held in memory.
constexpr std::size_t kMaxArchiveCompanies = 50;

// Where the bulk domain entries go: they are about many companies at once.
constexpr std::string_view kAuditCompany = "system";

// Whether the request's caller reaches the company named exactly as sent.
std::function<bool(const std::string&)> caller_reaches(RequestContext& ctx) {
  return [&ctx](const std::string& id) {
    return require_named_company_access(ctx.state(), ctx.request(), id).has_value();
  };
}

// Why a company's report could not be made, as its summary item says it: the error's display
// text; for a storage or internal error the fixed text the API shows for those (the error's own
// text goes to the log only).
std::string report_failure_reason(const DomainError& error) {
  if (error.is(DomainError::Kind::Storage) || error.is(DomainError::Kind::Internal)) {
    log::at(log::Level::error, "mendavor::api::workbench", "annual report for the archive failed: {}", error.message());
    return std::string(error.is(DomainError::Kind::Storage) ? kStorageErrorText : kInternalErrorText);
  }
  return error.message();
}

// POST /bulk-workflow: {"status":"applied","updated","failed":[{"company_id","error_key"}],
// "new_status"}. Each update commits on its own: a failure part-way keeps the earlier ones.
Reply bulk_update_workflow_status(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkWorkflowBody>());
  if (body.company_ids.empty()) return fail(validation_error("error.workbench.no_clients_selected"));
  if (!companies::is_workflow_status(body.status)) {
    return fail(validation_error("error.workflow.invalid_status|status=" + body.status));
  }
  TRY(ctx.require_global_permission(kCompaniesKey));
  note_acted_company(ctx.request(), kAuditCompany);

  // One moment and one user for every row this request changes.
  const companies::WorkflowChange change{body.status, clock::now_rfc3339(), ctx.current_user_id(), body.note};
  auto outcome = TRY(companies::set_workflow_status_of(ctx.pool(), body.company_ids, change, caller_reaches(ctx)));
  insert_audit_log(ctx.pool(), kAuditCompany, "bulk_workflow_status", "company", std::to_string(outcome.updated),
                   fmt::format("status={} count={} failed={}", change.status, outcome.updated, outcome.failed.size()));
  return json_response(BulkWorkflowAnswer{.outcome = std::move(outcome), .new_status = change.status});
}

// POST /bulk-jaarrekening: a ZIP of the annual report PDF of each listed company in list order,
// then "_summary.json" saying what became of every listed id.
Reply bulk_export_annual_reports(RequestContext& ctx) {
  auto body = TRY(ctx.body<workbench::ArchiveRequest>());
  if (body.company_ids.empty()) return fail(validation_error("error.workbench.no_clients_selected"));
  if (body.company_ids.size() > kMaxArchiveCompanies) {
    return fail(validation_error("error.workbench.bulk_limit_exceeded"));
  }
  note_acted_company(ctx.request(), kAuditCompany);
  auto archive = TRY(workbench::annual_report_archive(
      ctx.pool(), body, {.reaches = caller_reaches(ctx), .failure_reason = report_failure_reason}));

  insert_audit_log(ctx.pool(), kAuditCompany, "bulk_jaarrekening", "company", std::to_string(body.fiscal_year),
                   fmt::format("year={} count={}", body.fiscal_year, body.company_ids.size()));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/zip");
  response.headers.set("content-disposition",
                       exports::attachment_disposition(fmt::format("jaarrekeningen-{}.zip", body.fiscal_year)));
  response.body = std::move(archive);
  return response;
}

}  // namespace

void mount_workbench(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
