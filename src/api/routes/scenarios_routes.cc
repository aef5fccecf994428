// The routes of the what-if scenario companies under /api/v1/scenarios.
//
// Who may do what: the creation needs `analysis.manage` in the company copied (the parent); the
// list needs access to the parent; the deletion and the comparison need the caller to reach the
// scenario's parent, and the deletion `analysis.manage` there too. A scenario's rights live with
// its parent: the scenario gets no groups of its own when it is made.
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/permissions.h"
#include "api/records/scenario_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/scenarios/scenario_render.h"
#include "companies/scenario_store.h"
#include "core/clock.h"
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

// The company the path names, when it is a scenario.
// Failure: NotFound ("Scenario", id); Validation "error.scenario.not_a_scenario"; Storage.
Result<companies::ScenarioRow> scenario_of(RequestContext& ctx, const std::string& id) {
  auto company = TRY(companies::find_company(ctx.pool(), id));
  if (!company) return fail(DomainError::not_found("Scenario", id));
  if (!company->is_scenario) return fail(validation_error("error.scenario.not_a_scenario"));
  return std::move(*company);
}

// POST /: {"status":"created","scenario_id","name","parent_company_id","label","rows_copied":{...}}.
Reply create_scenario(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateScenarioBody>());
  // The parent: reached, `analysis.manage` held there, and existing (404 "Company").
  const std::string parent = TRY(ctx.require_company_access(body.company_id));
  const auto user = ctx.current_user_id();
  const std::string label(trim_white_space(body.label));
  if (label.empty()) return fail(validation_error("error.scenario.empty_label"));
  auto found = TRY(companies::read_parent(ctx.pool(), parent));
  if (!found) return fail(DomainError::not_found("Company", parent));
  if (found->is_scenario) return fail(validation_error("error.scenario.parent_is_scenario"));

  const companies::NewScenario scenario{
      .id = fmt::format("{}__scn_{}", parent, companies::scenario_timestamp_text(clock::now())),
      .name = fmt::format("{} — {}", found->name, label),
      .parent_id = parent,
      .label = label,
      .note = body.note,
      .created_at = clock::now_rfc3339(),
      .created_by = user,
  };
  const auto copied = TRY(companies::create_scenario_company(ctx.pool(), scenario));
  return json_text_response(scenario_created_json(scenario, copied));
}

// GET /?parent_company_id=: a bare array of the parent's scenarios, newest first.
Reply list_scenarios(RequestContext& ctx) {
  auto query = TRY(ctx.query<ScenarioListQuery>());
  const std::string parent = TRY(ctx.require_company_access(query.parent_company_id));
  const auto items = TRY(companies::list_scenarios(ctx.pool(), parent));
  return json_text_response(scenario_list_json(items));
}

// DELETE /{id}: {"status":"deleted","scenario_id"}, the scenario and every row it held gone.
Reply delete_scenario(RequestContext& ctx) {
  const std::string id = TRY(ctx.param("id"));
  const auto user = ctx.current_user_id();
  const auto scenario = TRY(scenario_of(ctx, id));
  // Rights are judged in the parent; a scenario without one answers for itself.
  const std::string guard = scenario.parent_id.value_or(id);
  TRY(ctx.require_company_member(guard));
  TRY(require_key_in_company(ctx.state(), ctx.request(), guard, kScenarioKey));

  // The request's own audit row lands beside the domain entry, not under the vanished company.
  const std::string audit_company = scenario.parent_id.value_or(std::string(kDefaultCompany));
  note_acted_company(ctx.request(), audit_company);
  TRY(companies::delete_scenario_company(ctx.pool(), id, audit_company, "user=" + debug_optional(user)));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "deleted");
  w.string_member("scenario_id", id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /{id}/compare: {"parent":{totals},"scenario":{totals}}.
Reply compare_scenario(RequestContext& ctx) {
  const std::string id = TRY(ctx.param("id"));
  const auto scenario = TRY(scenario_of(ctx, id));
  if (!scenario.parent_id) return fail(DomainError::storage("scenario heeft geen parent_company_id"));
  const std::string& parent = *scenario.parent_id;
  TRY(ctx.require_company_member(parent));
  // A parent that is gone still compares, under its id.
  const std::string parent_name = TRY(companies::company_name(ctx.pool(), parent)).value_or(parent);
  const auto parent_totals = TRY(companies::compute_scenario_totals(ctx.pool(), parent, parent_name));
  const auto scenario_totals = TRY(companies::compute_scenario_totals(ctx.pool(), id, scenario.name));
  return json_text_response(scenario_comparison_json(parent_totals, scenario_totals));
}

}  // namespace

void mount_scenarios(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
