// The approvers' lists and decisions.
#include "approvals/approval_decisions.h"

#include <unordered_map>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/validation.h"
#include "storage/debit_totals.h"
#include "storage/row_decoders.h"
#include "storage/settings.h"

namespace mendavor::approvals {
namespace {

// The sum of the debit amounts of each booking in `ids`; empty when the statement fails (the list
// is answered with zero totals then).
std::unordered_map<std::int64_t, Decimal> debit_totals(storage::Pool& pool, std::string_view company_id,
                                                       const std::vector<std::int64_t>& ids) {
  return storage::debit_totals(pool, company_id, ids).value_or(std::unordered_map<std::int64_t, Decimal>{});
}

}  // namespace

Result<std::vector<PendingApproval>> list_pending_approvals(storage::Pool& pool, std::string_view company_id,
                                                            std::string_view user_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT ar.id, ar.transaction_id, ar.pending_change_id, ar.rule_id, ar.mode, ar.required_group_id, ar.status, "
      "ar.created_at, rule.name as rule_name, t.date as tx_date, t.description as tx_desc, t.journal_id, "
      "t.is_posted, pc.entity_type as pc_entity_type, pc.operation as pc_operation, pc.entity_id as pc_entity_id, "
      "pc.payload_json as pc_payload FROM approval_requests ar "
      "LEFT JOIN approval_rules rule ON rule.company_id = ar.company_id AND rule.id = ar.rule_id "
      "LEFT JOIN transactions t ON t.company_id = ar.company_id AND t.id = ar.transaction_id "
      "AND ar.transaction_id <> 0 "
      "LEFT JOIN pending_changes pc ON pc.company_id = ar.company_id AND pc.id = ar.pending_change_id "
      "WHERE ar.company_id = ?1 AND ar.status = 'pending' AND ar.required_group_id IN ( "
      "SELECT group_id FROM user_groups WHERE company_id = ?1 AND user_id = ?2) ORDER BY ar.created_at ASC",
      {company_id, user_id}));
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) {
    auto id = row.lenient_int64("transaction_id");
    if (id && *id != 0) ids.push_back(*id);
  }
  auto totals = debit_totals(pool, company_id, ids);
  std::vector<PendingApproval> items;
  items.reserve(rows.size());
  for (const auto& row : rows) {
    PendingApproval item{.id = row.lenient_text("id").value_or(""),
                         .transaction_id = row.lenient_int64("transaction_id").value_or(0),
                         .pending_change_id = row.lenient_text("pending_change_id"),
                         .rule_id = row.lenient_text("rule_id").value_or(""),
                         .rule_name = row.lenient_text("rule_name").value_or(""),
                         .mode = row.lenient_text("mode").value_or(""),
                         .required_group_id = row.lenient_text("required_group_id").value_or(""),
                         .status = row.lenient_text("status").value_or(""),
                         .created_at = row.lenient_text("created_at").value_or(""),
                         .tx_date = row.lenient_text("tx_date"),
                         .tx_description = row.lenient_text("tx_desc"),
                         .journal_id = row.lenient_text("journal_id"),
                         .entity_type = row.lenient_text("pc_entity_type"),
                         .operation = row.lenient_text("pc_operation"),
                         .entity_id = row.lenient_text("pc_entity_id"),
                         .payload = row.lenient_text("pc_payload")};
    if (auto posted = row.lenient_int64("is_posted")) item.is_posted = *posted != 0;
    if (auto total = totals.find(item.transaction_id); total != totals.end()) {
      item.debit_total = total->second.to_string();
    }
    items.push_back(std::move(item));
  }
  return items;
}

PendingCount count_pending_approvals(storage::Pool& pool, std::string_view company_id, std::string_view user_id) {
  std::string on = storage::get_setting(pool, company_id, "approval.notify.in_app", "true");
  if (on != "1" && on != "true") return {.count = 0, .in_app = false};
  if (user_id.empty()) return {.count = 0, .in_app = true};
  auto count = pool.fetch_int(
      "SELECT COUNT(*) FROM approval_requests ar WHERE ar.company_id = ?1 AND ar.status = 'pending' AND "
      "ar.required_group_id IN ( SELECT group_id FROM user_groups WHERE company_id = ?1 AND user_id = ?2)",
      {company_id, user_id});
  return {.count = count ? *count : 0, .in_app = true};
}

Result<std::vector<TransactionApproval>> list_transaction_approvals(storage::Pool& pool, std::string_view company_id,
                                                                    std::int64_t transaction_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT ar.id, ar.rule_id, ar.mode, ar.required_group_id, ar.status, ar.decided_by, ar.decided_at, "
      "ar.decision_reason, ar.created_at, rule.name as rule_name, u.display_name as decided_by_name, "
      "g.name as required_group_name FROM approval_requests ar "
      "LEFT JOIN approval_rules rule ON rule.company_id = ar.company_id AND rule.id = ar.rule_id "
      "LEFT JOIN users u ON u.id = ar.decided_by "
      "LEFT JOIN groups g ON g.company_id = ar.company_id AND g.id = ar.required_group_id "
      "WHERE ar.company_id = ?1 AND ar.transaction_id = ?2 ORDER BY ar.created_at ASC",
      {company_id, transaction_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return TransactionApproval{.id = row.lenient_text("id").value_or(""),
                               .rule_id = row.lenient_text("rule_id").value_or(""),
                               .rule_name = row.lenient_text("rule_name").value_or(""),
                               .mode = row.lenient_text("mode").value_or(""),
                               .required_group_id = row.lenient_text("required_group_id").value_or(""),
                               .required_group_name = row.lenient_text("required_group_name").value_or(""),
                               .status = row.lenient_text("status").value_or(""),
                               .decided_by = row.lenient_text("decided_by"),
                               .decided_by_name = row.lenient_text("decided_by_name"),
                               .decided_at = row.lenient_text("decided_at"),
                               .decision_reason = row.lenient_text("decision_reason"),
                               .created_at = row.lenient_text("created_at").value_or("")};
  });
}

Result<std::string> decide_approval(storage::Pool& pool, std::string_view company_id, const Decision& decision,
                                    const ChangeApplier& apply) {
  if (decision.decision != "approve" && decision.decision != "reject") {
    return fail(DomainError::validation("error.approval.decision_invalid"));
  }
  const bool approve = decision.decision == "approve";
  const std::string status = approve ? "approved" : "rejected";
  const std::string user = decision.user_id.value_or("");

  // The decision and the release of a held booking: one transaction, holding the write lock from
  // the first read so that the checks still hold when the row changes.
  auto db = TRY(pool.begin_immediate());
  auto request = TRY(db.fetch_optional(
      "SELECT ar.transaction_id, ar.pending_change_id, ar.mode, ar.required_group_id, ar.status, ar.requested_by, "
      "pc.requested_by AS change_requested_by FROM approval_requests ar "
      "LEFT JOIN pending_changes pc ON pc.company_id = ar.company_id AND pc.id = ar.pending_change_id "
      "WHERE ar.company_id = ?1 AND ar.id = ?2",
      {company_id, decision.id}));
  if (!request) return fail(DomainError::not_found("ApprovalRequest", decision.id));
  if (request->lenient_text("status").value_or("") != "pending") {
    return fail(DomainError::validation("error.approval.already_decided"));
  }
  const std::string group = request->lenient_text("required_group_id").value_or("");
  if (group.empty()) return fail(DomainError::validation("error.approval.group_mismatch"));
  auto member = TRY(db.fetch_optional(
      "SELECT 1 FROM user_groups WHERE company_id = ?1 AND user_id = ?2 AND group_id = ?3", {company_id, user, group}));
  if (!member) return fail(DomainError::validation("error.approval.group_mismatch"));
  for (const char* column : {"requested_by", "change_requested_by"}) {
    auto requester = request->lenient_text(column);
    if (requester && *requester == user) return fail(DomainError::validation("error.approval.self_approval"));
  }
  const std::int64_t transaction_id = request->lenient_int64("transaction_id").value_or(0);
  const std::optional<std::string> change_id = request->lenient_text("pending_change_id");
  const std::string mode = request->lenient_text("mode").value_or("");

  auto changed =
      TRY(db.execute("UPDATE approval_requests SET status = ?1, decided_by = ?2, decided_at = ?3, decision_reason = ?4 "
                     "WHERE company_id = ?5 AND id = ?6 AND status = 'pending'",
                     {status, decision.user_id, clock::now_rfc3339(), decision.reason, company_id, decision.id}));
  if (changed == 0) return fail(DomainError::validation("error.approval.already_decided"));
  if (mode == "hard" && approve && !change_id) {
    auto holding = TRY(db.fetch_int(
        "SELECT COUNT(*) FROM approval_requests WHERE company_id = ?1 AND transaction_id = ?2 AND mode = 'hard' "
        "AND status = 'pending'",
        {company_id, transaction_id}));
    if (holding == 0) {
      TRY(db.execute("UPDATE transactions SET is_posted = 1 WHERE company_id = ?1 AND id = ?2",
                     {company_id, transaction_id}));
    }
  }
  TRY(db.commit());
  if (!change_id) return status;

  // The held change: carried out (or discarded) in the transaction that records its new status.
  auto tx = TRY(pool.begin_immediate());
  auto change =
      TRY(tx.fetch_optional("SELECT entity_type, operation, entity_id, payload_json, status FROM pending_changes "
                            "WHERE company_id = ?1 AND id = ?2",
                            {company_id, *change_id}));
  if (!change) return fail(DomainError::not_found("PendingChange", *change_id));
  if (change->lenient_text("status").value_or("") != "pending") return status;
  if (!approve) {
    TRY(
        tx.execute("UPDATE pending_changes SET status = 'rejected', decided_at = datetime('now'), decided_by = ?1, "
                   "decision_reason = ?2 WHERE company_id = ?3 AND id = ?4",
                   {decision.user_id, decision.reason, company_id, *change_id}));
    TRY(tx.commit());
    return status;
  }
  auto open = TRY(tx.fetch_int(
      "SELECT COUNT(*) FROM approval_requests WHERE company_id = ?1 AND pending_change_id = ?2 AND status = 'pending'",
      {company_id, *change_id}));
  if (open > 0) return status;
  HeldChange held{.id = *change_id,
                  .entity_type = change->lenient_text("entity_type").value_or(""),
                  .operation = change->lenient_text("operation").value_or(""),
                  .entity_id = change->lenient_text("entity_id"),
                  .payload_json = change->lenient_text("payload_json").value_or("{}")};
  // A refused change leaves nothing of itself behind: the applier's writes are rolled back to the
  // savepoint, and the change is rejected with the refusal as its reason.
  TRY(tx.execute_batch("SAVEPOINT apply_change"));
  std::expected<void, std::string> applied = apply(tx, company_id, held);
  if (!applied) TRY(tx.execute_batch("ROLLBACK TO apply_change"));
  TRY(tx.execute_batch("RELEASE apply_change"));
  std::optional<std::string> verdict;
  if (!applied) verdict = applied.error();
  TRY(tx.execute(
      "UPDATE pending_changes SET status = ?1, decided_at = datetime('now'), decided_by = ?2, decision_reason = ?3 "
      "WHERE company_id = ?4 AND id = ?5",
      {applied.has_value() ? "applied" : "rejected", decision.user_id, verdict, company_id, *change_id}));
  TRY(tx.commit());
  return status;
}

}  // namespace mendavor::approvals
