// Recording a change of master data that approval rules hold back or watch.
#include "approvals/entity_change_gate.h"

#include <variant>

#include <fmt/format.h>

#include "approvals/approval_notify.h"
#include "core/log.h"
#include "crypto/random.h"
#include "storage/pool.h"

namespace mendavor::approvals {
namespace {

// Falls back to the error's message when its text is empty, so a prefixed failure such as "commit:
// " does not end at its prefix.
std::string error_text(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

// The pending change and its requests in one database transaction (rolled back on any failure,
// when `db` goes out of scope uncommitted); the pending change's id.
std::expected<std::string, std::string> record_change(storage::Pool& pool, const EntityChange& change,
                                                      const std::vector<ApprovalRule>& matching, bool hard) {
  auto db = pool.begin();
  if (!db) return std::unexpected("begin tx: " + error_text(db.error()));
  // A failed draw of an id is reported under "insert request: " here as well as in the loop below;
  // it has no prefix of its own.
  auto uuid = crypto::new_uuid_v4_simple();
  if (!uuid) return std::unexpected("insert request: " + error_text(uuid.error()));
  std::string id = "pc_" + *uuid;
  // This row goes in first because each request below carries its id. One hard rule among the
  // matches makes it "pending"; with soft rules alone it is "applied", written before the change
  // itself is made, and that is the status cancel_unmade_change looks for.
  auto inserted = db->execute(
      "INSERT INTO pending_changes (id, company_id, entity_type, operation, entity_id, payload_json, requested_by, "
      "status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {id, change.company_id, change.entity_type, change.operation, change.entity_id, change.payload_json,
       change.requested_by, hard ? "pending" : "applied"});
  if (!inserted) return std::unexpected("insert pending_change: " + error_text(inserted.error()));
  for (const ApprovalRule& rule : matching) {
    auto request_uuid = crypto::new_uuid_v4_simple();
    if (!request_uuid) return std::unexpected("insert request: " + error_text(request_uuid.error()));
    // The mode is the rule's own, not that of the whole change: with one hard and one soft match
    // the change is "pending" and its requests are "hard" and "soft". A request starts "pending"
    // even when the change is "applied". `transaction_id` is 0 because no booking is involved;
    // `pending_change_id` is the link instead.
    auto request = db->execute(
        "INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, required_group_id, "
        "pending_change_id, status, requested_by) VALUES (?1, ?2, 0, ?3, ?4, ?5, ?6, 'pending', ?7)",
        {"apr_" + *request_uuid, change.company_id, rule.id, rule.hard ? "hard" : "soft", rule.approver_group_id, id,
         change.requested_by});
    if (!request) return std::unexpected("insert request: " + error_text(request.error()));
  }
  if (auto committed = db->commit(); !committed) return std::unexpected("commit: " + error_text(committed.error()));
  return id;
}

}  // namespace

std::vector<ApprovalRule> collect_matching_entity_change_rules(const std::vector<ApprovalRule>& rules,
                                                               std::string_view entity_type,
                                                               std::string_view operation) {
  std::vector<ApprovalRule> matching;
  for (const ApprovalRule& rule : rules) {
    if (!rule.enabled) continue;
    // Null for the other trigger kinds, so rules about bookings never reach this gate.
    const auto* trigger = std::get_if<EntityChangeTrigger>(&rule.trigger);
    if (trigger == nullptr || trigger->entity_type != entity_type) continue;
    // "any" is a wildcard on the rule's side only. For the deletion of a relation, rules on
    // "delete" and "any" match and one on "update" does not.
    if (trigger->operation == operation || trigger->operation == "any") matching.push_back(rule);
  }
  return matching;
}

std::expected<GateOutcome, std::string> gate_entity_change(storage::Pool& pool, const EntityChange& change,
                                                           const secrets::MasterKey* master_key) {
  auto rules = load_approval_rules(pool, change.company_id);
  if (!rules) return std::unexpected("load rules: " + rules.error());
  std::vector<ApprovalRule> matching =
      collect_matching_entity_change_rules(*rules, change.entity_type, change.operation);
  // The outcome without an id is how pass_gate_and_make knows that nothing was recorded and
  // nothing would need cancelling.
  if (matching.empty()) return GateOutcome{};
  bool hard = std::any_of(matching.begin(), matching.end(), [](const ApprovalRule& r) { return r.hard; });
  auto recorded = record_change(pool, change, matching, hard);
  if (!recorded) return std::unexpected(std::move(recorded).error());
  // By now record_change has returned, so its transaction is committed and closed: a slow SMTP
  // exchange keeps no database transaction open, and a mailed approver can find the request. Two
  // matching rules with the same group cause two rounds of mail to it.
  for (const ApprovalRule& rule : matching) {
    notify_approvers(pool, master_key, change.company_id, rule.approver_group_id, rule.name,
                     rule.hard ? "hard" : "soft",
                     EntityChangeSubject{change.entity_type, change.operation, change.entity_id});
  }
  return GateOutcome{hard, std::move(*recorded)};
}

std::expected<void, std::string> cancel_unmade_change(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view pending_change_id) {
  auto db = pool.begin_immediate();
  if (!db) return std::unexpected(error_text(db.error()));
  auto changed = db->execute(
      "UPDATE pending_changes SET status = 'cancelled', decided_at = datetime('now'), "
      "decision_reason = 'auto: wijziging niet uitgevoerd' WHERE company_id = ?1 AND id = ?2 AND status = 'applied'",
      {company_id, pending_change_id});
  if (!changed) return std::unexpected(error_text(changed.error()));
  // No row changed means the id is unknown in this company, or the change is held or already
  // cancelled. That counts as success, so a second call does nothing; the requests stay as they
  // are and the transaction ends uncommitted.
  if (*changed == 0) return {};
  // A soft request may have been decided between the gate and the failed change; the filter on
  // "pending" keeps that decision.
  auto requests = db->execute(
      "UPDATE approval_requests SET status = 'cancelled', decided_at = datetime('now'), "
      "decision_reason = 'auto: wijziging niet uitgevoerd' "
      "WHERE company_id = ?1 AND pending_change_id = ?2 AND status = 'pending'",
      {company_id, pending_change_id});
  if (!requests) return std::unexpected(error_text(requests.error()));
  if (auto committed = db->commit(); !committed) return std::unexpected(error_text(committed.error()));
  return {};
}

Result<GatedChange> pass_gate_and_make(storage::Pool& pool, EntityChange change, const Requester& requester,
                                       const std::function<Result<void>()>& make) {
  // Overwrites whatever the caller filled in, so the recorded user is always that of `requester`.
  change.requested_by = requester.user_id;
  auto gate = gate_entity_change(pool, change, requester.master_key);
  if (!gate) {
    return fail(DomainError::storage(
        fmt::format("approval gate for {} {}: {}", change.entity_type, change.operation, gate.error())));
  }
  if (gate->held) return GatedChange{true, gate->pending_change_id.value_or("")};
  // `make` runs after the gate's transaction has committed, so its failure cannot roll the record
  // back; the record has to be cancelled by a second transaction.
  if (auto made = make(); !made) {
    // A held change has already returned above, so an id here means that soft rules alone matched.
    if (gate->pending_change_id) {
      if (auto undone = cancel_unmade_change(pool, change.company_id, *gate->pending_change_id); !undone) {
        log::error("approval gate: cannot cancel change {}: {}", *gate->pending_change_id, undone.error());
      }
    }
    return std::unexpected(std::move(made).error());
  }
  // The id of a change recorded by soft rules is not passed on: the caller sees the same answer as
  // when no rule matched.
  return GatedChange{};
}

}  // namespace mendavor::approvals
