// The routes of the approvals module: the rule routes. A rule takes effect when the approval
// engine or the master-data gate next loads the company's rules.
#include "api/routes/approvals_routes.h"

#include <cstdint>
#include <optional>
#include <string>

#include "api/records/body_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "approvals/rule_store.h"
#include "core/clock.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "json/json.h"
#include "json/record.h"

namespace mendavor {

// The body of POST /rules/create.
struct CreateRulePayload {
  std::optional<std::string> company_id;
  std::string name;
  RuleTriggerBody trigger;
  std::string approver_group_id;
  std::string mode;
  bool enabled = true;
  std::int64_t sort_order = 0;
};

// The body of POST /rules/update; an absent (or null) field keeps the stored value.
struct UpdateRulePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> name;
  std::optional<RuleTriggerBody> trigger;
  std::optional<std::string> approver_group_id;
  std::optional<std::string> mode;
  std::optional<bool> enabled;
  std::optional<std::int64_t> sort_order;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(CreateRulePayload);
MENDAVOR_JSON_RECORD(UpdateRulePayload);

const RecordDesc<CreateRulePayload>& Codec<CreateRulePayload>::desc() {
  using R = CreateRulePayload;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::company_id>("company_id", Presence::OptionalDefaulted),
      field<&R::name>("name"),
      field<&R::trigger>("trigger"),
      field<&R::approver_group_id>("approver_group_id", Presence::Defaulted),
      field<&R::mode>("mode", Presence::Defaulted),
      defaulting_to(field<&R::enabled>("enabled", Presence::Defaulted), [](R& p) { p.enabled = true; }),
      field<&R::sort_order>("sort_order", Presence::Defaulted),
  };
  static constexpr RecordDesc<R> kDesc{"CreateRulePayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateRulePayload)

const RecordDesc<UpdateRulePayload>& Codec<UpdateRulePayload>::desc() {
  using R = UpdateRulePayload;
  constexpr Presence kOptional = Presence::OptionalDefaulted;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::id>("id"),
      field<&R::company_id>("company_id", kOptional),
      field<&R::name>("name", kOptional),
      field<&R::trigger>("trigger", kOptional),
      field<&R::approver_group_id>("approver_group_id", kOptional),
      field<&R::mode>("mode", kOptional),
      field<&R::enabled>("enabled", kOptional),
      field<&R::sort_order>("sort_order", kOptional),
  };
  static constexpr RecordDesc<R> kDesc{"UpdateRulePayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateRulePayload)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply list_rules(RequestContext& ctx);
Reply create_rule(RequestContext& ctx);
Reply update_rule(RequestContext& ctx);
Reply delete_rule(RequestContext& ctx);

constexpr Permission kManageRules = key_in_company("approval.manage_rules");

const Route kRoutes[] = {
    {"GET", "/rules", list_rules},
    {"POST", "/rules/create", create_rule, kManageRules},
    {"POST", "/rules/update", update_rule, kManageRules},
    {"POST", "/rules/delete", delete_rule, kManageRules},
};

// The company a write acts on (body, else query, else `default`), once the caller reaches it and
// holds the route's key there.
Result<std::string> write_company(const RequestContext& ctx, const std::optional<std::string>& body_company,
                                  const CompanyQuery& query) {
  return ctx.require_sent_company_access(body_company ? body_company : query.company_id);
}

// The stored trigger text as JSON, passed on as stored: null when it is no JSON.
void write_stored_trigger(json::Writer& w, const std::optional<std::string>& text) {
  auto value = json::parse(text.value_or("{}"));
  if (value) {
    w.value(*value);
  } else {
    w.null();
  }
}

Reply list_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto rules = TRY(approvals::list_approval_rules(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const approvals::StoredRule& rule : rules) {
    w.begin_object();
    w.string_member("id", rule.id);
    w.string_member("name", rule.name);
    w.key("trigger");
    write_stored_trigger(w, rule.trigger_json);
    w.string_member("approver_group_id", rule.approver_group_id);
    w.string_member("mode", rule.mode);
    w.key("enabled");
    w.boolean(rule.enabled);
    w.key("sort_order");
    w.integer(rule.sort_order);
    w.string_member("created_at", rule.created_at);
    w.string_member("updated_at", rule.updated_at);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply create_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<CreateRulePayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  approvals::ApprovalRule rule{.id = "aprule_" + TRY(crypto::new_uuid_v4_simple()),
                               .company_id = company,
                               .name = std::string(trim_white_space(body.name)),
                               .trigger = std::move(body.trigger.value),
                               .approver_group_id = std::string(trim_white_space(body.approver_group_id)),
                               .hard = body.mode == "hard",
                               .enabled = body.enabled,
                               .sort_order = body.sort_order};
  if (auto key = approvals::validate_approval_rule(rule)) return fail(DomainError::validation(std::string(*key)));
  TRY(approvals::insert_approval_rule(ctx.pool(), rule));
  json::Writer w;
  w.begin_object();
  w.string_member("id", rule.id);
  w.string_member("status", "created");
  w.end_object();
  return json_text_response(std::move(w).take());
}

http::Response status_answer(std::string_view status) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", status);
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply update_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UpdateRulePayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  approvals::RuleUpdate update{.id = std::move(body.id),
                               .name = std::move(body.name),
                               .approver_group_id = std::move(body.approver_group_id),
                               .enabled = body.enabled,
                               .sort_order = body.sort_order};
  if (body.trigger) update.trigger = std::move(body.trigger->value);
  if (body.mode) update.hard = *body.mode == "hard";
  TRY(approvals::update_approval_rule(ctx.pool(), company, update, clock::now_rfc3339()));
  return status_answer("updated");
}

Reply delete_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<IdPayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  TRY(approvals::delete_approval_rule(ctx.pool(), company, body.id));
  return status_answer("deleted");
}

}  // namespace

void mount_approvals(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
