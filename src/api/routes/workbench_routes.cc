// The accountant's workbench: the routes, their request records and their answers.
//
// Who may do what: setting the workflow status is the company administration's write, so the bulk
// form needs `admin.companies` through company `default` like the single-company route, checked
// once before the list is worked through; each listed company must also be reached by the caller,
// and one that is not is reported as not found, never acted on.
#include "api/routes/workbench_routes.h"

#include <fmt/format.h>

#include "api/audit_log.h"
#include "api/permissions.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/companies/company_store.h"
#include "api/routes/workbench/workbench_store.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api {

// POST /bulk-workflow.
struct BulkWorkflowBody {
  std::vector<std::string> company_ids;
  std::string status;
  std::optional<std::string> note;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::BulkWorkflowBody);

const RecordDesc<api::BulkWorkflowBody>& Codec<api::BulkWorkflowBody>::desc() {
  using B = api::BulkWorkflowBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_ids>("company_ids"),
      field<&B::status>("status"),
      field<&B::note>("note", Presence::Optional),
  };
  static constexpr RecordDesc<B> kDesc{"BulkWorkflowBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::BulkWorkflowBody)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply bulk_update_workflow_status(RequestContext& ctx);

constexpr std::string_view kCompaniesKey = "admin.companies";

const Route kRoutes[] = {
    {"POST", "/bulk-workflow", bulk_update_workflow_status, key_in_default(kCompaniesKey)},
};

// Where the bulk domain entries go: they are about many companies at once.
constexpr std::string_view kAuditCompany = "system";

struct FailedCompany {
  std::string company_id;  // as sent
  std::string_view error_key;
};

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
  std::vector<FailedCompany> failed;
  for (const std::string& id : body.company_ids) {
    // The id exactly as sent: the row looked up and changed is the row whose access was checked.
    if (!require_named_company_access(ctx.state(), ctx.request(), id)) {
      failed.push_back({id, "error.company.not_found"});
      continue;
    }
    const auto mark = TRY(workbench::scenario_mark(ctx.pool(), id));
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

  json::Writer w;
  w.begin_object();
  w.string_member("status", "applied");
  w.key("updated");
  w.integer(updated);
  w.key("failed");
  w.begin_array();
  for (const FailedCompany& item : failed) {
    w.begin_object();
    w.string_member("company_id", item.company_id);
    w.string_member("error_key", item.error_key);
    w.end_object();
  }
  w.end_array();
  w.string_member("new_status", change.status);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_workbench(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
