// Recording a held (or let-through) change of master data and its approval requests.
#include "bookings/entity_change_gate.h"

#include <expected>
#include <variant>

#include "approvals/approval_engine.h"
#include "core/log.h"
#include "crypto/random.h"
#include "storage/pool.h"
#include "storage/sql_value.h"

namespace mendavor::bookings {
namespace {

// Decides whether a change of master data may go ahead, and records it when an approval rule
// applies. The company's rules are filtered by their trigger; the matches, and whether one of them
// is hard, go to a single database transaction that writes the pending change and a request per
// match. The id of that change and the hard flag become the outcome. Failures are logged and give
// the empty outcome, on which the caller proceeds.
std::string error_text(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

bool rule_matches(const approvals::ApprovalRule& rule, const EntityChange& change) {
  if (!rule.enabled) return false;
  // get_if gives null for a rule with another kind of trigger, so such a rule simply does not
  // match.
  const auto* trigger = std::get_if<approvals::EntityChangeTrigger>(&rule.trigger);
  return trigger != nullptr && trigger->entity_type == change.entity_type &&
         (trigger->operation == change.operation || trigger->operation == "any");
}

// The pending change and its requests in one database transaction; its id.
std::expected<std::string, std::string> record_change(storage::Pool& pool, const EntityChange& change,
                                                      const std::vector<approvals::ApprovalRule>& matching,
                                                      bool hard) {
  auto db = pool.begin();
  if (!db) return std::unexpected("begin tx: " + error_text(db.error()));
  auto uuid = crypto::new_uuid_v4_simple();
  if (!uuid) return std::unexpected("insert pending change: " + error_text(uuid.error()));
  std::string id = "pc_" + *uuid;
  // The change goes in first because the requests below carry its id; without a hard rule it is
  // stored as applied at once.
  auto inserted = db->execute(
      "INSERT INTO pending_changes (id, company_id, entity_type, operation, entity_id, payload_json, requested_by, "
      "status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {id, change.company_id, change.entity_type, change.operation, change.entity_id, change.payload_json,
       change.requested_by,
       hard ? "pending" : "applied"});
  if (!inserted) return std::unexpected("insert pending change: " + error_text(inserted.error()));
  // Each request keeps its own rule's mode: with one soft and one hard match the change is pending
  // and the requests read soft and hard.
  for (const approvals::ApprovalRule& rule : matching) {
    auto request_uuid = crypto::new_uuid_v4_simple();
    if (!request_uuid) return std::unexpected("insert request: " + error_text(request_uuid.error()));
    auto request = db->execute(
        "INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, required_group_id, "
        "pending_change_id, status) VALUES (?1, ?2, 0, ?3, ?4, ?5, ?6, 'pending')",
        {"apr_" + *request_uuid, change.company_id, rule.id, rule.hard ? "hard" : "soft", rule.approver_group_id, id});
    if (!request) return std::unexpected("insert request: " + error_text(request.error()));
  }
  // An early return above leaves without this commit, so a change is never kept with only part of
  // its requests.
  if (auto committed = db->commit(); !committed) return std::unexpected("commit: " + error_text(committed.error()));
  return id;
}

}  // namespace

GateOutcome gate_entity_change(storage::Pool& pool, const EntityChange& change) {
  auto rules = approvals::load_approval_rules(pool, change.company_id);
  if (!rules) {
    log::error("entity change gate for {} {}: load rules: {}", change.entity_type, change.operation, rules.error());
    return {};
  }
  std::vector<approvals::ApprovalRule> matching;
  bool hard = false;
  for (const approvals::ApprovalRule& rule : *rules) {
    if (!rule_matches(rule, change)) continue;
    // One hard match is enough, whatever the order of the rules.
    hard = hard || rule.hard;
    matching.push_back(rule);
  }
  if (matching.empty()) return {};
  auto recorded = record_change(pool, change, matching, hard);
  if (!recorded) {
    log::error("entity change gate for {} {}: {}", change.entity_type, change.operation, recorded.error());
    return {};
  }
  return GateOutcome{hard, *recorded};
}

}  // namespace mendavor::bookings
