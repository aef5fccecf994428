// The approvers' lists and decisions.
#include "approvals/approval_decisions.h"

#include <unordered_map>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/validation.h"
#include "ledger/debit_totals.h"
#include "ledger/period_guard.h"
#include "storage/row_decoders.h"
#include "storage/settings.h"

namespace mendavor::approvals {
namespace {

// The sum of the debit amounts of each booking in `ids`; empty when the statement fails (the list
// is answered with zero totals then).
std::unordered_map<std::int64_t, Decimal> debit_totals(storage::Pool& pool, std::string_view company_id,
                                                       const std::vector<std::int64_t>& ids) {
  return ledger::debit_totals(pool, company_id, ids).value_or(std::unordered_map<std::int64_t, Decimal>{});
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

namespace {

// A pending request as its decider finds it.
struct OpenRequest {
  std::int64_t transaction_id = 0;  // 0: the request of a held change
  std::optional<std::string> change_id;
  std::string mode;
};

// The request, checked for this decider: still pending, of a group the decider belongs to, and
// not requested by the decider (nor its held change).
Result<OpenRequest> load_open_request(storage::DbTransaction& db, std::string_view company_id,
                                      const Decision& decision) {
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
  const std::string user = decision.user_id.value_or("");
  const std::string group = request->lenient_text("required_group_id").value_or("");
  if (group.empty()) return fail(DomainError::validation("error.approval.group_mismatch"));
  auto member = TRY(db.fetch_optional(
      "SELECT 1 FROM user_groups WHERE company_id = ?1 AND user_id = ?2 AND group_id = ?3", {company_id, user, group}));
  if (!member) return fail(DomainError::validation("error.approval.group_mismatch"));
  for (const char* column : {"requested_by", "change_requested_by"}) {
    auto requester = request->lenient_text(column);
    if (requester && *requester == user) return fail(DomainError::validation("error.approval.self_approval"));
  }
  return OpenRequest{.transaction_id = request->lenient_int64("transaction_id").value_or(0),
                     .change_id = request->lenient_text("pending_change_id"),
                     .mode = request->lenient_text("mode").value_or("")};
}

Result<void> record_decision(storage::DbTransaction& db, std::string_view company_id, const Decision& decision) {
  const char* status = decision.verdict == Verdict::approve ? "approved" : "rejected";
  auto changed =
      TRY(db.execute("UPDATE approval_requests SET status = ?1, decided_by = ?2, decided_at = ?3, decision_reason = ?4 "
                     "WHERE company_id = ?5 AND id = ?6 AND status = 'pending'",
                     {status, decision.user_id, clock::now_rfc3339(), decision.reason, company_id, decision.id}));
  if (changed == 0) return fail(DomainError::validation("error.approval.already_decided"));
  return {};
}

// Posts the booking once no hard request holds it any more. A booking whose period was closed
// while it was held stays held: posting it would change the figures of a closed period (a closed
// year's result among them), so the approval is refused until the period is open again.
Result<void> release_held_booking(storage::DbTransaction& db, std::string_view company_id,
                                  std::int64_t transaction_id) {
  auto holding = TRY(db.fetch_int(
      "SELECT COUNT(*) FROM approval_requests WHERE company_id = ?1 AND transaction_id = ?2 AND mode = 'hard' "
      "AND status = 'pending'",
      {company_id, transaction_id}));
  if (holding > 0) return {};
  auto booking = TRY(
      db.fetch_optional("SELECT fiscal_year, period_number, date FROM transactions WHERE company_id = ?1 AND id = ?2",
                        {company_id, transaction_id}));
  if (booking) {
    const auto date = parse_date(booking->lenient_text("date").value_or(""));
    const auto year = TRY(booking->int32("fiscal_year"));
    const auto period = TRY(booking->int32("period_number"));
    if (date && period >= 0 && period <= 255) {
      TRY(ledger::require_open_period(db, company_id, year, static_cast<std::uint8_t>(period), *date));
    }
  }
  TRY(db.execute("UPDATE transactions SET is_posted = 1 WHERE company_id = ?1 AND id = ?2",
                 {company_id, transaction_id}));
  return {};
}

Result<void> mark_change(storage::DbTransaction& db, std::string_view company_id, std::string_view change_id,
                         std::string_view status, const Decision& decision, const std::optional<std::string>& reason) {
  TRY(db.execute(
      "UPDATE pending_changes SET status = ?1, decided_at = datetime('now'), decided_by = ?2, decision_reason = ?3 "
      "WHERE company_id = ?4 AND id = ?5",
      {status, decision.user_id, reason, company_id, change_id}));
  return {};
}

// A refused change leaves nothing of itself behind: the applier's writes are rolled back to the
// savepoint, and the change is rejected with the refusal as its reason.
Result<void> apply_change(storage::DbTransaction& db, std::string_view company_id, const HeldChange& held,
                          const Decision& decision, const ChangeApplier& apply) {
  TRY(db.execute_batch("SAVEPOINT apply_change"));
  std::expected<void, std::string> applied = apply(db, company_id, held);
  if (!applied) TRY(db.execute_batch("ROLLBACK TO apply_change"));
  TRY(db.execute_batch("RELEASE apply_change"));
  if (!applied) return mark_change(db, company_id, held.id, "rejected", decision, applied.error());
  return mark_change(db, company_id, held.id, "applied", decision, std::nullopt);
}

// The held change after its request was decided: discarded on a rejection, carried out once no
// request of it is pending. False when the change is gone.
Result<bool> settle_held_change(storage::DbTransaction& db, std::string_view company_id, const std::string& change_id,
                                const Decision& decision, const ChangeApplier& apply) {
  auto change =
      TRY(db.fetch_optional("SELECT entity_type, operation, entity_id, payload_json, status FROM pending_changes "
                            "WHERE company_id = ?1 AND id = ?2",
                            {company_id, change_id}));
  if (!change) return false;
  if (change->lenient_text("status").value_or("") != "pending") return true;
  if (decision.verdict == Verdict::reject) {
    TRY(mark_change(db, company_id, change_id, "rejected", decision, decision.reason));
    return true;
  }
  auto open = TRY(db.fetch_int(
      "SELECT COUNT(*) FROM approval_requests WHERE company_id = ?1 AND pending_change_id = ?2 AND status = 'pending'",
      {company_id, change_id}));
  if (open > 0) return true;
  HeldChange held{.id = change_id,
                  .entity_type = change->lenient_text("entity_type").value_or(""),
                  .operation = change->lenient_text("operation").value_or(""),
                  .entity_id = change->lenient_text("entity_id"),
                  .payload_json = change->lenient_text("payload_json").value_or("{}")};
  TRY(apply_change(db, company_id, held, decision, apply));
  return true;
}

}  // namespace

std::optional<Verdict> parse_verdict(std::string_view text) {
  if (text == "approve") return Verdict::approve;
  if (text == "reject") return Verdict::reject;
  return std::nullopt;
}

Result<std::string> decide_approval(storage::Pool& pool, std::string_view company_id, const Decision& decision,
                                    const ChangeApplier& apply) {
  // The write lock is held from the first read, so the checks still hold when the rows change.
  auto db = TRY(pool.begin_immediate());
  const OpenRequest request = TRY(load_open_request(db, company_id, decision));
  TRY(record_decision(db, company_id, decision));
  bool change_found = true;
  if (!request.change_id) {
    if (request.mode == "hard" && decision.verdict == Verdict::approve) {
      TRY(release_held_booking(db, company_id, request.transaction_id));
    }
  } else {
    change_found = TRY(settle_held_change(db, company_id, *request.change_id, decision, apply));
  }
  TRY(db.commit());
  if (!change_found) return fail(DomainError::not_found("PendingChange", *request.change_id));
  return std::string(decision.verdict == Verdict::approve ? "approved" : "rejected");
}

}  // namespace mendavor::approvals
