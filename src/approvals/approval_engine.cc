// Loading approval rules, matching them, and recording their requests for a new booking.
#include "approvals/approval_engine.h"

#include <fmt/format.h>

#include "approvals/approval_notify.h"
#include "core/log.h"
#include "crypto/random.h"
#include "storage/pool.h"

namespace mendavor::approvals {
namespace {

constexpr std::string_view kLoadRulesSql =
    "SELECT id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order "
    "FROM approval_rules WHERE company_id = ?1 ORDER BY sort_order ASC, name ASC";

std::string error_text(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

enum class Run { New, Edit };

// The requests (and, for an edit, the cancelled ones before them) and the posted flag, in one
// transaction; the transaction is gone (committed or rolled back) when this returns.
std::expected<void, std::string> record_requests(storage::Pool& pool, std::string_view company_id,
                                                 std::int64_t transaction_id, const std::vector<ApprovalRule>& matching,
                                                 bool hard_locked, const Requester& requester, Run run) {
  auto db = pool.begin();
  if (!db) return std::unexpected("begin tx: " + error_text(db.error()));
  if (run == Run::Edit) {
    auto cancelled = db->execute(
        "UPDATE approval_requests SET status = 'cancelled', decided_at = datetime('now'), "
        "decision_reason = 'auto: tx gewijzigd' WHERE company_id = ?1 AND transaction_id = ?2 AND status = 'pending'",
        {company_id, transaction_id});
    if (!cancelled) return std::unexpected("cancel pending: " + error_text(cancelled.error()));
  }
  for (const ApprovalRule& rule : matching) {
    auto uuid = crypto::new_uuid_v4_simple();
    if (!uuid) return std::unexpected("insert request: " + error_text(uuid.error()));
    auto inserted = db->execute(
        "INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, mode, required_group_id, status, "
        "requested_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7)",
        {"apr_" + *uuid, company_id, transaction_id, rule.id, rule.hard ? "hard" : "soft", rule.approver_group_id,
         requester.user_id});
    if (!inserted) return std::unexpected("insert request: " + error_text(inserted.error()));
  }
  if (run == Run::Edit) {
    auto posted = db->execute("UPDATE transactions SET is_posted = ?1 WHERE company_id = ?2 AND id = ?3",
                              {hard_locked ? 0 : 1, company_id, transaction_id});
    if (!posted) return std::unexpected("update is_posted: " + error_text(posted.error()));
  } else if (hard_locked) {
    auto locked = db->execute("UPDATE transactions SET is_posted = 0 WHERE company_id = ?1 AND id = ?2",
                              {company_id, transaction_id});
    if (!locked) return std::unexpected("lock tx: " + error_text(locked.error()));
  }
  if (auto committed = db->commit(); !committed) return std::unexpected("commit: " + error_text(committed.error()));
  return {};
}

std::expected<CreateResult, ApprovalFailure> run_rules(storage::Pool& pool, std::string_view company_id,
                                                       std::int64_t transaction_id, const Transaction& booking,
                                                       const Requester& requester, Run run) {
  std::string failure;
  if (auto rules = load_approval_rules(pool, company_id); !rules) {
    failure = "load rules: " + rules.error();
  } else {
    std::vector<ApprovalRule> matching = collect_matching_approval_rules(*rules, booking);
    // A new booking that no rule matches costs nothing more; an edit always replaces what is open.
    if (matching.empty() && run == Run::New) return CreateResult{};
    bool hard_locked = std::any_of(matching.begin(), matching.end(), [](const ApprovalRule& r) { return r.hard; });
    auto recorded = record_requests(pool, company_id, transaction_id, matching, hard_locked, requester, run);
    if (recorded) {
      for (const ApprovalRule& rule : matching) {
        notify_approvers(pool, requester.master_key, company_id, rule.approver_group_id, rule.name,
                         rule.hard ? "hard" : "soft",
                         BookingSubject{transaction_id, booking.journal_id, booking.description});
      }
      return CreateResult{matching.size(), hard_locked};
    }
    failure = std::move(recorded).error();
  }
  // Whether a rule should have held the booking is unknown now: hold it until someone looks.
  auto held = pool.execute("UPDATE transactions SET is_posted = 0 WHERE company_id = ?1 AND id = ?2",
                           {company_id, transaction_id});
  return std::unexpected(ApprovalFailure{std::move(failure), held && *held > 0});
}

}  // namespace

ApprovalRule read_approval_rule_row(const storage::Row& row) {
  ApprovalRule rule;
  rule.id = row.lenient_text("id").value_or("");
  rule.company_id = row.lenient_text("company_id").value_or("");
  rule.name = row.lenient_text("name").value_or("");
  rule.trigger = read_stored_trigger(row.lenient_text("trigger_json").value_or("{}")).value_or(JournalTrigger{});
  rule.approver_group_id = row.lenient_text("approver_group_id").value_or("");
  rule.hard = row.lenient_text("mode").value_or("soft") == "hard";
  rule.enabled = row.lenient_int64("enabled").value_or(0) != 0;
  rule.sort_order = row.lenient_int64("sort_order").value_or(0);
  return rule;
}

std::expected<std::vector<ApprovalRule>, std::string> load_approval_rules(storage::Pool& pool,
                                                                          std::string_view company_id) {
  auto rows = pool.fetch_all(kLoadRulesSql, {company_id});
  if (!rows) return std::unexpected(error_text(rows.error()));
  std::vector<ApprovalRule> rules;
  rules.reserve(rows->size());
  for (const auto& row : *rows) rules.push_back(read_approval_rule_row(row));
  return rules;
}

std::vector<ApprovalRule> collect_matching_approval_rules(const std::vector<ApprovalRule>& rules,
                                                          const Transaction& booking) {
  std::vector<ApprovalRule> matching;
  for (const ApprovalRule& rule : rules) {
    if (rule.enabled && trigger_matches(rule.trigger, booking)) matching.push_back(rule);
  }
  return matching;
}

std::expected<CreateResult, ApprovalFailure> run_approval_rules(storage::Pool& pool, std::string_view company_id,
                                                                std::int64_t transaction_id, const Transaction& booking,
                                                                const Requester& requester) {
  return run_rules(pool, company_id, transaction_id, booking, requester, Run::New);
}

BookingApproval approve_new_booking(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                                    const Transaction& booking, const Requester& requester) {
  auto run = run_approval_rules(pool, company_id, transaction_id, booking, requester);
  if (run) return BookingApproval{.result = *run, .posted_after_failure = std::nullopt};
  log::error("approval engine error on tx {}: {}", transaction_id, run.error().message);
  if (run.error().held) {
    log::error("tx {} is held for a person to look at after the approval engine failed", transaction_id);
  } else {
    log::error("tx {} stays posted: it could not be held after the approval engine failed", transaction_id);
  }
  return BookingApproval{.result = std::nullopt, .posted_after_failure = !run.error().held};
}

std::expected<CreateResult, ApprovalFailure> reevaluate_approval_rules(storage::Pool& pool, std::string_view company_id,
                                                                       std::int64_t transaction_id,
                                                                       const Transaction& booking,
                                                                       const Requester& requester) {
  return run_rules(pool, company_id, transaction_id, booking, requester, Run::Edit);
}

}  // namespace mendavor::approvals
