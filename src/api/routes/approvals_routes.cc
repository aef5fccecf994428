// The routes of the approvals module: the rule routes, the approvers' request lists and the
// decision. A rule takes effect when the approval engine or the master-data gate next loads the
// company's rules.
#include "api/routes/mounts.h"

#include <cstdint>
#include <optional>
#include <string>

#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/records/body_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "approvals/approval_decisions.h"
#include "approvals/rule_store.h"
#include "core/clock.h"
#include "json/json.h"
#include "json/record.h"
#include "json/written_member.h"
#include "master_data/held_change_apply.h"

namespace mendavor {

// The body of POST /rules/create.
struct CreateRulePayload {
  // When this is empty, `write_company` falls back to the company in the query string.
  std::optional<std::string> company_id;
  std::string name;
  // A wrapper around the parsed trigger; the handlers pass on its `value`.
  RuleTriggerBody trigger;
  std::string approver_group_id;
  std::string mode;
  // The field table sets the same true for a body without this key. The two must change together,
  // or a rule's starting state would depend on how the record was made.
  bool enabled = true;
  std::int64_t sort_order = 0;
};

// The body of POST /rules/update; an absent (or null) field keeps the stored value.
struct UpdateRulePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> name;
  // Kept optional around the wrapper, so that `update_rule` can tell a trigger that was not sent
  // from one that was.
  std::optional<RuleTriggerBody> trigger;
  std::optional<std::string> approver_group_id;
  std::optional<std::string> mode;
  // Optional so that a sent false, which switches the rule off, differs from an absent field,
  // which leaves it as it is. The same holds for `sort_order`, where 0 is a value of its own.
  std::optional<bool> enabled;
  std::optional<std::int64_t> sort_order;
};

// The body of POST /decide.
struct DecidePayload {
  std::optional<std::string> company_id;
  std::string id;
  // Free text at this point; `decide` parses it and refuses what is not a verdict.
  std::string decision;
  std::optional<std::string> reason;
};

}  // namespace mendavor

namespace mendavor::json {

// The codecs are declared ahead of the tables and of the handlers that read or write these
// records.
MENDAVOR_JSON_RECORD(CreateRulePayload);
MENDAVOR_JSON_RECORD(UpdateRulePayload);
MENDAVOR_JSON_RECORD(DecidePayload);
MENDAVOR_JSON_RECORD(approvals::StoredRule);
MENDAVOR_JSON_RECORD(approvals::PendingApproval);
MENDAVOR_JSON_RECORD(approvals::TransactionApproval);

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
// `name` and `trigger` are required. A body may leave out `approver_group_id`, `mode` and
// `sort_order`, which then arrive as empty text, empty text and 0; an empty `mode` makes a rule
// that is not hard. `enabled` needs its own default function because a plain default for a bool
// would be false.
MENDAVOR_JSON_FIELDS(CreateRulePayload, kCreateRulePayloadFields)

constexpr FieldDef<UpdateRulePayload> kUpdateRulePayloadFields[] = {
    field<&UpdateRulePayload::id>("id"),
    field<&UpdateRulePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::name>("name", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::trigger>("trigger", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::approver_group_id>("approver_group_id", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::mode>("mode", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::enabled>("enabled", Presence::OptionalDefaulted),
    field<&UpdateRulePayload::sort_order>("sort_order", Presence::OptionalDefaulted),
};
// Only `id` is required. With {"id": "r1", "enabled": false} every other member stays empty, and
// the handler passes that emptiness on so that the store changes `enabled` alone.
MENDAVOR_JSON_FIELDS(UpdateRulePayload, kUpdateRulePayloadFields)

constexpr FieldDef<DecidePayload> kDecidePayloadFields[] = {
    field<&DecidePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field<&DecidePayload::id>("id"),
    field<&DecidePayload::decision>("decision"),
    field<&DecidePayload::reason>("reason", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(DecidePayload, kDecidePayloadFields)

// The stored trigger text as JSON, passed on as stored: null when it is no JSON.
void write_stored_trigger(Writer& w, const approvals::StoredRule& rule) {
  // Each path writes exactly one value, which the member's key needs to keep the object valid. A
  // rule without trigger text gives {}, the text {"a":1} gives that object, and the broken text
  // {"a": gives null, so one unreadable rule does not fail the whole list.
  auto value = json::parse(rule.trigger_json.value_or("{}"));
  if (value) {
    w.value(*value);
  } else {
    w.null();
  }
}

// `trigger` is kept as JSON text, so it goes through a writer function; a plain field would put it
// in the answer as a quoted string.
constexpr FieldDef<approvals::StoredRule> kStoredRuleFields[] = {
    field<&approvals::StoredRule::id>("id"),
    field<&approvals::StoredRule::name>("name"),
    written_member<approvals::StoredRule>("trigger", write_stored_trigger),
    field<&approvals::StoredRule::approver_group_id>("approver_group_id"),
    field<&approvals::StoredRule::mode>("mode"),
    field<&approvals::StoredRule::enabled>("enabled"),
    field<&approvals::StoredRule::sort_order>("sort_order"),
    field<&approvals::StoredRule::created_at>("created_at"),
    field<&approvals::StoredRule::updated_at>("updated_at"),
};
MENDAVOR_JSON_FIELDS(approvals::StoredRule, kStoredRuleFields)

// A request of a booking names it; a request of a held change has no booking.
void write_pending_transaction(Writer& w, const approvals::PendingApproval& item) {
  // `transaction_id` is a plain integer with no empty state, so without this test a held change
  // would show a number that names no booking.
  if (item.pending_change_id) {
    w.null();
  } else {
    w.integer(item.transaction_id);
  }
}

// Uses the same test as `write_pending_transaction`, so the two members agree: "entity" comes with
// a null `transaction_id`, "transaction" with a number. Change both together.
void write_pending_kind(Writer& w, const approvals::PendingApproval& item) {
  w.string(item.pending_change_id ? "entity" : "transaction");
}

// The total is put out as a number just as the item holds it, with no arithmetic or rounding here.
void write_debit_total(Writer& w, const approvals::PendingApproval& item) {
  w.raw_number(item.debit_total);
}

// Requests of bookings and of held changes share this one table. No entry asks to be omitted when
// empty, so both kinds carry the same keys and a client tells them apart by `kind`.
constexpr FieldDef<approvals::PendingApproval> kPendingApprovalFields[] = {
    field<&approvals::PendingApproval::id>("id"),
    written_member<approvals::PendingApproval>("transaction_id", write_pending_transaction),
    field<&approvals::PendingApproval::pending_change_id>("pending_change_id"),
    written_member<approvals::PendingApproval>("kind", write_pending_kind),
    field<&approvals::PendingApproval::rule_id>("rule_id"),
    field<&approvals::PendingApproval::rule_name>("rule_name"),
    field<&approvals::PendingApproval::mode>("mode"),
    field<&approvals::PendingApproval::required_group_id>("required_group_id"),
    field<&approvals::PendingApproval::status>("status"),
    field<&approvals::PendingApproval::created_at>("created_at"),
    field<&approvals::PendingApproval::tx_date>("tx_date"),
    field<&approvals::PendingApproval::tx_description>("tx_description"),
    field<&approvals::PendingApproval::journal_id>("journal_id"),
    field<&approvals::PendingApproval::is_posted>("is_posted"),
    written_member<approvals::PendingApproval>("debit_total", write_debit_total),
    field<&approvals::PendingApproval::entity_type>("entity_type"),
    field<&approvals::PendingApproval::operation>("operation"),
    field<&approvals::PendingApproval::entity_id>("entity_id"),
    field<&approvals::PendingApproval::payload>("payload"),
};
MENDAVOR_JSON_FIELDS(approvals::PendingApproval, kPendingApprovalFields)

constexpr FieldDef<approvals::TransactionApproval> kTransactionApprovalFields[] = {
    field<&approvals::TransactionApproval::id>("id"),
    field<&approvals::TransactionApproval::rule_id>("rule_id"),
    field<&approvals::TransactionApproval::rule_name>("rule_name"),
    field<&approvals::TransactionApproval::mode>("mode"),
    field<&approvals::TransactionApproval::required_group_id>("required_group_id"),
    field<&approvals::TransactionApproval::required_group_name>("required_group_name"),
    field<&approvals::TransactionApproval::status>("status"),
    field<&approvals::TransactionApproval::decided_by>("decided_by"),
    field<&approvals::TransactionApproval::decided_by_name>("decided_by_name"),
    field<&approvals::TransactionApproval::decided_at>("decided_at"),
    field<&approvals::TransactionApproval::decision_reason>("decision_reason"),
    field<&approvals::TransactionApproval::created_at>("created_at"),
};
// These rows describe the approvals of one booking that the caller has already named, so they
// carry no booking fields. They do carry who decided, when and why, which the pending list has no
// use for.
MENDAVOR_JSON_FIELDS(approvals::TransactionApproval, kTransactionApprovalFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

// The handlers are declared here so that the route table can come before their definitions.
Reply list_rules(RequestContext& ctx);
Reply create_rule(RequestContext& ctx);
Reply update_rule(RequestContext& ctx);
Reply delete_rule(RequestContext& ctx);
Reply list_pending(RequestContext& ctx);
Reply count_pending(RequestContext& ctx);
Reply list_for_transaction(RequestContext& ctx);
Reply decide(RequestContext& ctx);

// Managing rules and deciding requests are separate rights: a user who may approve bookings cannot
// change the rules by that key, nor the other way round.
constexpr Permission kManageRules = key_in_company("approval.manage_rules");
constexpr Permission kApprove = key_in_company("booking.approve");

// The four GET routes name no key; each of their handlers checks access to the company itself. A
// new writing route should name one of the two permissions above.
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
  // What counts is whether the body has a company, not what it holds. Body "acme" with query
  // "beta" gives "acme"; no company in the body gives "beta"; neither leaves an empty optional for
  // the access check to resolve.
  return ctx.require_sent_company_access(body_company ? body_company : query.company_id);
}

// Takes the company from the query alone, as a GET has no body record to look in.
Reply list_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(approvals::list_approval_rules(ctx.pool(), company)));
}

// The query is read as well as the body because `write_company` needs both. Either one failing to
// parse ends the request before any access check or write.
Reply create_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<CreateRulePayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  // The texts and the trigger are moved out of `body`, so those members must not be read after
  // this call. `mode` is reduced to a flag by exact comparison: "hard" gives true, while "soft",
  // "Hard" and empty text give false.
  auto id = TRY(approvals::create_approval_rule(ctx.pool(), {.company_id = company,
                                                             .name = std::move(body.name),
                                                             .trigger = std::move(body.trigger.value),
                                                             .approver_group_id = std::move(body.approver_group_id),
                                                             .hard = body.mode == "hard",
                                                             .enabled = body.enabled,
                                                             .sort_order = body.sort_order}));
  return object_response({{"id", id}, {"status", "created"}});
}

Reply update_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UpdateRulePayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  // The optionals are handed over as they are, so a field that was not sent stays empty in the
  // update. `trigger` and `mode` need a conversion first and follow below.
  approvals::RuleUpdate update{.id = std::move(body.id),
                               .name = std::move(body.name),
                               .approver_group_id = std::move(body.approver_group_id),
                               .enabled = body.enabled,
                               .sort_order = body.sort_order};
  // The wrapper is opened only when a trigger was sent; otherwise `update.trigger` stays empty and
  // the stored one is kept.
  if (body.trigger) update.trigger = std::move(body.trigger->value);
  // There are three outcomes: no mode leaves `hard` unset, "hard" sets true, other text sets
  // false. Without the test an absent mode would compare as false and turn a hard rule into one
  // that is not.
  if (body.mode) update.hard = *body.mode == "hard";
  // The time of the change is taken here and passed in as SQL text.
  TRY(approvals::update_approval_rule(ctx.pool(), company, update, clock::to_sql_datetime(clock::now())));
  return change_status_answer("updated");
}

// The rule's id comes from the body, and the checked company goes with it to the store.
Reply delete_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<IdPayload>());
  auto company = TRY(write_company(ctx, body.company_id, query));
  TRY(approvals::delete_approval_rule(ctx.pool(), company, body.id));
  return change_status_answer("deleted");
}

// The list depends on the user as well as the company. A request without a session user asks with
// an empty user id instead of failing.
Reply list_pending(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(
      TRY(approvals::list_pending_approvals(ctx.pool(), company, session_user_id(ctx.request()).value_or(""))));
}

Reply count_pending(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // Uses the same company and the same empty-id fallback as `list_pending`, so count and list are
  // asked for the same user. The result is a plain value, not one to unwrap with TRY.
  auto counted = approvals::count_pending_approvals(ctx.pool(), company, session_user_id(ctx.request()).value_or(""));
  return object_response({{"count", counted.count}, {"in_app", counted.in_app}});
}

// The booking id must parse as an integer; otherwise the request ends before the company is
// checked.
Reply list_for_transaction(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionRefQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(approvals::list_transaction_approvals(ctx.pool(), company, query.transaction_id)));
}

Reply decide(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<DecidePayload>());
  // A decision that is neither is refused before anything is read.
  auto verdict = approvals::parse_verdict(body.decision);
  // This check is also what makes the dereference of `verdict` below valid.
  if (!verdict) return fail(DomainError::validation("error.approval.decision_invalid"));
  auto company = TRY(write_company(ctx, body.company_id, query));
  // Here the user id stays optional: a missing session user is passed on as empty, not as the
  // empty text the lists use.
  approvals::Decision decision{.id = std::move(body.id),
                               .verdict = *verdict,
                               .reason = std::move(body.reason),
                               .user_id = session_user_id(ctx.request())};
  // The decision goes through the master data module because the request may belong to a held
  // change instead of a booking. The status it returns becomes the answer, where the rule routes
  // answer with a fixed word.
  auto status = TRY(master_data::decide_approval(ctx.pool(), company, decision));
  return change_status_answer(status);
}

}  // namespace

// Adds the whole table in one call, so a new route needs only an entry in `kRoutes` and its
// handler.
void mount_approvals(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
