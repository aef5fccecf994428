// The routes of the what-if scenario companies under /api/v1/scenarios.
//
// Who may do what: the creation needs `analysis.manage` in the company copied (the parent); the
// list needs access to the parent; the deletion and the comparison need the caller to reach the
// scenario's parent, and the deletion `analysis.manage` there too. A scenario's rights live with
// its parent: the scenario gets no groups of its own when it is made.
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/scenario_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/scenarios/scenario_render.h"
#include "companies/scenario_store.h"
#include "core/validation.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

Reply create_scenario(RequestContext& ctx);
Reply list_scenarios(RequestContext& ctx);
Reply delete_scenario(RequestContext& ctx);
Reply compare_scenario(RequestContext& ctx);

constexpr std::string_view kScenarioKey = "analysis.manage";

const Route kRoutes[] = {
    {"POST", "/", create_scenario, key_in_company(kScenarioKey)},
    {"GET", "/", list_scenarios},
    {"DELETE", "/{id}", delete_scenario, key_in_company(kScenarioKey)},
    {"GET", "/{id}/compare", compare_scenario},
};

// POST /: {"status":"created","scenario_id","name","parent_company_id","label","rows_copied":{...}}.
Reply create_scenario(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateScenarioBody>());
  // The parent: reached, `analysis.manage` held there, and existing (404 "Company").
  const std::string parent = TRY(ctx.require_company_access(body.company_id));
  // A copy of the whole company: a costly operation of the caller.
  TRY(ctx.limit_operation(scopes::kScenarioCreate));
  const auto [scenario, copied] = TRY(companies::create_scenario(
      ctx.pool(), {.parent_id = parent, .label = body.label, .note = body.note, .created_by = ctx.current_user_id()}));
  json::Value::Object rows;
  for (const auto& [table, count] : copied) rows.emplace_back(std::string(table), count);
  return object_response({{"status", "created"},
                          {"scenario_id", scenario.id},
                          {"name", scenario.name},
                          {"parent_company_id", scenario.parent_id},
                          {"label", scenario.label},
                          {"rows_copied", std::move(rows)}});
}

// GET /?parent_company_id=: a bare array of the parent's scenarios, newest first.
Reply list_scenarios(RequestContext& ctx) {
  auto query = TRY(ctx.query<ScenarioListQuery>());
  const std::string parent = TRY(ctx.require_company_access(query.parent_company_id));
  return json_response(TRY(companies::list_scenarios(ctx.pool(), parent)));
}

// DELETE /{id}: {"status":"deleted","scenario_id"}, the scenario and every row it held gone.
Reply delete_scenario(RequestContext& ctx) {
  const std::string id = TRY(ctx.param("id"));
  const auto user = ctx.current_user_id();
  const auto scenario = TRY(companies::find_scenario(ctx.pool(), id));
  // Rights are judged in the parent; a scenario without one answers for itself.
  const std::string guard = scenario.parent_id.value_or(id);
  TRY(ctx.require_company_member(guard));
  TRY(require_key_in_company(ctx.state(), ctx.request(), guard, kScenarioKey));

  // The request's own audit row lands beside the domain entry, not under the vanished company.
  const std::string audit_company = scenario.parent_id.value_or(std::string(kDefaultCompany));
  note_acted_company(ctx.request(), audit_company);
  TRY(companies::delete_scenario_company(ctx.pool(), id, audit_company, "user=" + debug_optional(user)));
  return object_response({{"status", "deleted"}, {"scenario_id", id}});
}

// GET /{id}/compare: {"parent":{totals},"scenario":{totals}}.
Reply compare_scenario(RequestContext& ctx) {
  const std::string id = TRY(ctx.param("id"));
  const auto scenario = TRY(companies::find_scenario(ctx.pool(), id));
  if (!scenario.parent_id) return fail(DomainError::storage("scenario heeft geen parent_company_id"));
  TRY(ctx.require_company_member(*scenario.parent_id));
  return json_response(TRY(companies::compare_with_parent(ctx.pool(), id, scenario)));
}

}  // namespace

void mount_scenarios(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
