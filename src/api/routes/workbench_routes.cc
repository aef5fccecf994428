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

#include "annual_report/report_pdf_builder.h"
#include "api/permissions.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/workbench/annual_report_archive.h"
#include "api/routes/workbench/workbench_render.h"
#include "companies/company_store.h"
#include "companies/workbench_store.h"
#include "core/clock.h"
#include "exports/export_archive.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::api {

// POST /bulk-workflow.
struct BulkWorkflowBody {
  std::vector<std::string> company_ids;
  std::string status;
  std::optional<std::string> note;
};

// POST /bulk-jaarrekening.
struct BulkJaarrekeningBody {
  std::vector<std::string> company_ids;
  std::int32_t fiscal_year = 0;
  bool post_result_destination = false;
  bool exclude_result_accounts = false;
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

MENDAVOR_JSON_RECORD(api::BulkJaarrekeningBody);

constexpr FieldDef<api::BulkJaarrekeningBody> kBulkJaarrekeningBodyFields[] = {
    field<&api::BulkJaarrekeningBody::company_ids>("company_ids"),
    field<&api::BulkJaarrekeningBody::fiscal_year>("fiscal_year"),
    field<&api::BulkJaarrekeningBody::post_result_destination>("post_result_destination", Presence::Defaulted),
    field<&api::BulkJaarrekeningBody::exclude_result_accounts>("exclude_result_accounts", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(api::BulkJaarrekeningBody, kBulkJaarrekeningBodyFields)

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
  std::int64_t updated = 0;
  std::vector<workbench::FailedCompany> failed;
  for (const std::string& id : body.company_ids) {
    // The id exactly as sent: the row looked up and changed is the row whose access was checked.
    if (!require_named_company_access(ctx.state(), ctx.request(), id)) {
      failed.push_back({id, "error.company.not_found"});
      continue;
    }
    const auto mark = TRY(companies::scenario_mark(ctx.pool(), id));
    if (!mark) {
      failed.push_back({id, "error.company.not_found"});
      continue;
    }
    if (*mark != 0) {
      failed.push_back({id, "error.workbench.scenario_excluded"});
      continue;
    }
    if (TRY(companies::set_workflow_status(ctx.pool(), id, change))) ++updated;
  }
  insert_audit_log(ctx.pool(), kAuditCompany, "bulk_workflow_status", "company", std::to_string(updated),
                   fmt::format("status={} count={} failed={}", change.status, updated, failed.size()));
  return json_text_response(workbench::bulk_workflow_json(updated, failed, change.status));
}

// POST /bulk-jaarrekening: a ZIP of the annual report PDF of each listed company in list order,
// then "_summary.json" saying what became of every listed id.
Reply bulk_export_annual_reports(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkJaarrekeningBody>());
  if (body.company_ids.empty()) return fail(validation_error("error.workbench.no_clients_selected"));
  if (body.company_ids.size() > kMaxArchiveCompanies) {
    return fail(validation_error("error.workbench.bulk_limit_exceeded"));
  }
  note_acted_company(ctx.request(), kAuditCompany);

  auto writer = TRY(exports::new_zip_writer());
  std::vector<workbench::ArchiveItem> items;
  for (const std::string& id : body.company_ids) {
    if (!require_named_company_access(ctx.state(), ctx.request(), id)) {
      items.push_back(workbench::ArchiveItem::skipped(id, "not_found"));
      continue;
    }
    const auto mark = companies::scenario_mark(ctx.pool(), id);
    if (!mark || !*mark) {
      items.push_back(workbench::ArchiveItem::skipped(id, "not_found"));
      continue;
    }
    if (**mark == 1) {
      items.push_back(workbench::ArchiveItem::skipped(id, "scenario"));
      continue;
    }
    auto pdf = mendavor::annual_report::render_annual_report_pdf(
        ctx.pool(), id, body.fiscal_year, body.post_result_destination, body.exclude_result_accounts);
    if (!pdf) {
      items.push_back(workbench::ArchiveItem::failed(id, workbench::report_failure_reason(pdf.error())));
      continue;
    }
    std::string name = workbench::sanitize_file_name(pdf->file_name);
    const auto size = static_cast<std::int64_t>(pdf->bytes.size());
    if (auto added = writer.add(name, std::move(pdf->bytes)); !added) {
      const bool opening = added.error().stage == zip::EntryFailure::Stage::Open;
      items.push_back(
          workbench::ArchiveItem::failed(id, (opening ? "zip-entry: " : "zip-write: ") + added.error().message));
      continue;
    }
    items.push_back(workbench::ArchiveItem::included(id, std::move(name), size));
  }
  // The summary is worth sending even when its own entry cannot be added.
  (void)writer.add("_summary.json", workbench::summary_json(body.fiscal_year, clock::now_rfc3339(), items));
  auto archive = TRY(exports::finish_zip(writer));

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
