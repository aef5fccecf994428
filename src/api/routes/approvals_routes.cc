// The routes of the approvals module: the rule routes, the approvers' request lists and the
// decision. A rule takes effect when the approval engine or the master-data gate next loads the
// company's rules.
#include "api/routes/mounts.h"

#include <cstdint>
#include <optional>
#include <string>

#include "api/permissions.h"
#include "api/records/body_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/held_change_apply.h"
#include "approvals/approval_decisions.h"
#include "approvals/rule_store.h"
#include "core/clock.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "json/json.h"
#include "json/optional_member.h"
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

// The body of POST /decide.
struct DecidePayload {
  std::optional<std::string> company_id;
  std::string id;
  std::string decision;
  std::optional<std::string> reason;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(CreateRulePayload);
MENDAVOR_JSON_RECORD(UpdateRulePayload);
MENDAVOR_JSON_RECORD(DecidePayload);

constexpr FieldDef<CreateRulePayload> kCreateRulePayloadFields[] = {
    field<&CreateRulePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field<&CreateRulePayload::name>("name"),
    field<&CreateRulePayload::trigger>("trigger"),
    field<&CreateRulePayload::approver_group_id>("approver_group_id", Presence::Defaulted),
    field<&CreateRulePayload::mode>("mode", Presence::Defaulted),
    defaulting_to(field<&CreateRulePayload::enabled>("enabled", Presence::Defaulted),
                  [](CreateRulePayload& p) { p.enabled = true; }),
    field<&CreateRulePayload::sort_order>("sort_order", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(CreateRulePayload, kCreateRulePayloadFields)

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

constexpr FieldDef<DecidePayload> kDecidePayloadFields[] = {
    field<&DecidePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field<&DecidePayload::id>("id"),
    field<&DecidePayload::decision>("decision"),
    field<&DecidePayload::reason>("reason", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(DecidePayload, kDecidePayloadFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply list_rules(RequestContext& ctx);
Reply create_rule(RequestContext& ctx);
Reply update_rule(RequestContext& ctx);
Reply delete_rule(RequestContext& ctx);
Reply list_pending(RequestContext& ctx);
Reply count_pending(RequestContext& ctx);
Reply list_for_transaction(RequestContext& ctx);
Reply decide(RequestContext& ctx);

constexpr Permission kManageRules = key_in_company("approval.manage_rules");
constexpr Permission kApprove = key_in_company("booking.approve");

const Route kRoutes[] = {
    {"GET", "/rules", list_rules},
    {"POST", "/rules/create", create_rule, kManageRules},
    {"POST", "/rules/update", update_rule, kManageRules},
    {"POST", "/rules/delete", delete_rule, kManageRules},
    {"GET", "/pending", list_pending},
    {"GET", "/pending-count", count_pending},
    {"GET", "/for-transaction", list_for_transaction},
    {"POST", "/decide", decide, kApprove},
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

Reply list_pending(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto items = TRY(approvals::list_pending_approvals(ctx.pool(), company, session_user_id(ctx.request()).value_or("")));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const approvals::PendingApproval& item : items) {
    const bool booking = !item.pending_change_id;
    w.begin_object();
    w.string_member("id", item.id);
    w.key("transaction_id");
    if (booking) {
      w.integer(item.transaction_id);
    } else {
      w.null();
    }
    json::optional_member(w, "pending_change_id", item.pending_change_id);
    w.string_member("kind", booking ? "transaction" : "entity");
    w.string_member("rule_id", item.rule_id);
    w.string_member("rule_name", item.rule_name);
    w.string_member("mode", item.mode);
    w.string_member("required_group_id", item.required_group_id);
    w.string_member("status", item.status);
    w.string_member("created_at", item.created_at);
    json::optional_member(w, "tx_date", item.tx_date);
    json::optional_member(w, "tx_description", item.tx_description);
    json::optional_member(w, "journal_id", item.journal_id);
    w.key("is_posted");
    if (item.is_posted) {
      w.boolean(*item.is_posted);
    } else {
      w.null();
    }
    w.key("debit_total");
    w.raw_number(item.debit_total);
    json::optional_member(w, "entity_type", item.entity_type);
    json::optional_member(w, "operation", item.operation);
    json::optional_member(w, "entity_id", item.entity_id);
    json::optional_member(w, "payload", item.payload);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply count_pending(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto counted = approvals::count_pending_approvals(ctx.pool(), company, session_user_id(ctx.request()).value_or(""));
  json::Writer w;
  w.begin_object();
  w.key("count");
  w.integer(counted.count);
  w.key("in_app");
  w.boolean(counted.in_app);
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply list_for_transaction(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionRefQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto items = TRY(approvals::list_transaction_approvals(ctx.pool(), company, query.transaction_id));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const approvals::TransactionApproval& item : items) {
    w.begin_object();
    w.string_member("id", item.id);
    w.string_member("rule_id", item.rule_id);
    w.string_member("rule_name", item.rule_name);
    w.string_member("mode", item.mode);
    w.string_member("required_group_id", item.required_group_id);
    w.string_member("required_group_name", item.required_group_name);
    w.string_member("status", item.status);
    json::optional_member(w, "decided_by", item.decided_by);
    json::optional_member(w, "decided_by_name", item.decided_by_name);
    json::optional_member(w, "decided_at", item.decided_at);
    json::optional_member(w, "decision_reason", item.decision_reason);
    w.string_member("created_at", item.created_at);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply decide(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<DecidePayload>());
  // A decision that is neither is refused before anything is read.
  if (body.decision != "approve" && body.decision != "reject") {
    return fail(DomainError::validation("error.approval.decision_invalid"));
  }
  auto company = TRY(write_company(ctx, body.company_id, query));
  approvals::Decision decision{.id = std::move(body.id),
                               .decision = std::move(body.decision),
                               .reason = std::move(body.reason),
                               .user_id = session_user_id(ctx.request())};
  auto status = TRY(approvals::decide_approval(ctx.pool(), company, decision, apply_held_change));
  return status_answer(status);
}

}  // namespace

void mount_approvals(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
