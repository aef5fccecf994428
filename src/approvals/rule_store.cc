// Checking approval rules and keeping their rows.
#include "approvals/rule_store.h"

#include <array>
#include <variant>

#include "approvals/pending_guard.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"
#include "users/group_store.h"

namespace mendavor::approvals {
namespace {

// Compares exactly, case included: "Journal" is not "journal".
bool is_one_of(std::string_view text, std::span<const std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

bool blank(std::string_view text) {
  return trim_white_space(text).empty();
}

// The amount is checked before the side, so when both are wrong the amount is reported. Zero and
// negative amounts fail; 0.01 passes.
std::optional<std::string_view> check_amount(const Decimal& amount, std::string_view side) {
  if (!(amount > Decimal())) return "error.approval.amount_positive";
  if (side != "debit" && side != "credit") return "error.approval.side_invalid";
  return std::nullopt;
}

std::optional<std::string_view> check_trigger(const RuleTrigger& trigger) {
  static constexpr std::array<std::string_view, 4> kEntityTypes = {"journal", "company", "relation", "ledger_account"};
  static constexpr std::array<std::string_view, 4> kOperations = {"any", "create", "update", "delete"};
  if (const auto* t = std::get_if<JournalTrigger>(&trigger)) {
    if (blank(t->journal_id)) return "error.approval.journal_required";
    return std::nullopt;
  }
  if (const auto* t = std::get_if<AmountOverTrigger>(&trigger)) return check_amount(t->amount, t->side);
  if (const auto* t = std::get_if<JournalAndAmountTrigger>(&trigger)) {
    if (blank(t->journal_id)) return "error.approval.journal_required";
    return check_amount(t->amount, t->side);
  }
  // Reached only when the three kinds above did not match. std::get throws on any other
  // alternative, so a trigger kind added to the variant needs its own branch before this line.
  const auto& t = std::get<EntityChangeTrigger>(trigger);
  if (!is_one_of(t.entity_type, kEntityTypes)) return "error.approval.entity_type_invalid";
  if (!is_one_of(t.operation, kOperations)) return "error.approval.operation_invalid";
  return std::nullopt;
}

// A rule on a journal that the company does not have would never match: its bookings would pass
// unchecked while the rule seems to guard them.
Result<void> require_trigger_journal(storage::DbTransaction& db, std::string_view company_id,
                                     const RuleTrigger& trigger) {
  // Points into `trigger` without copying, and stays null for the kinds that name no journal;
  // those pass without a lookup.
  const std::string* journal = nullptr;
  if (const auto* t = std::get_if<JournalTrigger>(&trigger)) journal = &t->journal_id;
  if (const auto* t = std::get_if<JournalAndAmountTrigger>(&trigger)) journal = &t->journal_id;
  if (!journal) return {};
  return ledger::require_journal(db, company_id, *journal);
}

constexpr std::string_view kRuleColumns =
    "id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order";

}  // namespace

// Stops at the first failure: a blank name together with an amount of zero answers
// "error.approval.name_required" only.
std::optional<std::string_view> validate_approval_rule(const ApprovalRule& rule) {
  if (blank(rule.name)) return "error.approval.name_required";
  if (blank(rule.approver_group_id)) return "error.approval.group_required";
  return check_trigger(rule.trigger);
}

Result<std::vector<StoredRule>> list_approval_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, name, trigger_json, approver_group_id, mode, enabled, sort_order, created_at, updated_at "
      "FROM approval_rules WHERE company_id = ?1 ORDER BY sort_order ASC, name ASC",
      {company_id}));
  // The trigger is passed on as stored text and not parsed, and each column has a fallback, so one
  // odd value does not cost the whole list. An `enabled` that cannot be read shows as false.
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return StoredRule{.id = row.lenient_text("id").value_or(""),
                      .name = row.lenient_text("name").value_or(""),
                      .trigger_json = row.lenient_text("trigger_json"),
                      .approver_group_id = row.lenient_text("approver_group_id").value_or(""),
                      .mode = row.lenient_text("mode").value_or(""),
                      .enabled = row.lenient_int64("enabled").value_or(0) != 0,
                      .sort_order = row.lenient_int64("sort_order").value_or(0),
                      .created_at = row.lenient_text("created_at").value_or(""),
                      .updated_at = row.lenient_text("updated_at").value_or("")};
  });
}

// Leaves the commit to the caller, so the row can share a transaction with the lookups that
// justify it.
Result<void> insert_approval_rule(storage::DbTransaction& db, const ApprovalRule& rule) {
  TRY(db.execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {rule.id, rule.company_id, rule.name, serialize_rule_trigger(rule.trigger), rule.approver_group_id,
       rule.hard ? "hard" : "soft", std::int64_t{rule.enabled ? 1 : 0}, rule.sort_order}));
  return {};
}

Result<std::string> create_approval_rule(storage::Pool& pool, ApprovalRule rule) {
  rule.id = "aprule_" + TRY(crypto::new_uuid_v4_simple());
  // Trimming comes before the check and the lookup, so the value checked is the value stored: "
  // Inkoop " is stored as "Inkoop".
  rule.name = std::string(trim_white_space(rule.name));
  rule.approver_group_id = std::string(trim_white_space(rule.approver_group_id));
  // Checked before the transaction opens, so a malformed rule never takes the write lock.
  if (auto key = validate_approval_rule(rule)) return fail(DomainError::validation(std::string(*key)));
  // Takes the write lock before the lookups; otherwise the group or journal could be deleted
  // between its check and the insert. An early return from here on drops `db` uncommitted, which
  // rolls back.
  auto db = TRY(pool.begin_immediate());
  TRY(users::require_company_group(db, rule.company_id, rule.approver_group_id));
  TRY(require_trigger_journal(db, rule.company_id, rule.trigger));
  TRY(insert_approval_rule(db, rule));
  TRY(db.commit());
  return rule.id;
}

Result<void> update_approval_rule(storage::Pool& pool, std::string_view company_id, const RuleUpdate& update,
                                  std::string_view updated_at) {
  auto db = TRY(pool.begin_immediate());
  // Read under the write lock, so no other writer can change the rule between this merge and the
  // UPDATE below.
  auto row = TRY(db.fetch_optional(
      "SELECT " + std::string(kRuleColumns) + " FROM approval_rules WHERE company_id = ?1 AND id = ?2",
      {company_id, update.id}));
  if (!row) return fail(DomainError::not_found("ApprovalRule", update.id));
  ApprovalRule merged = read_approval_rule_row(*row);
  // These optionals are bound to the UPDATE: one left empty binds NULL, which COALESCE turns into
  // the stored value.
  std::optional<std::string> name;
  std::optional<std::string> group;
  // Fills the merged rule and the bound value in one step, so what is validated and what is
  // written cannot differ.
  if (update.name) merged.name = *(name = std::string(trim_white_space(*update.name)));
  if (update.approver_group_id)
    merged.approver_group_id = *(group = std::string(trim_white_space(*update.approver_group_id)));
  std::optional<std::string> trigger_json;
  if (update.trigger) {
    merged.trigger = *update.trigger;
    trigger_json = serialize_rule_trigger(*update.trigger);
  }
  // Checks the whole merged rule, not just the given fields: switching on a rule whose stored
  // group is blank fails with "error.approval.group_required".
  if (auto key = validate_approval_rule(merged)) return fail(DomainError::validation(std::string(*key)));
  // A group or journal is looked up only when the update gives it; a stored one that stays is not
  // looked up again.
  if (group) TRY(users::require_company_group(db, company_id, *group));
  if (update.trigger) TRY(require_trigger_journal(db, company_id, *update.trigger));
  std::optional<std::string> mode;
  if (update.hard) mode = *update.hard ? "hard" : "soft";
  std::optional<std::int64_t> enabled;
  if (update.enabled) enabled = *update.enabled ? 1 : 0;
  // With only `hard` = false given, ?4 is "soft" and the other optional values are NULL, so just
  // the mode and the stamp change. Requests already raised keep their own mode and group, because
  // only the rule's row is written.
  TRY(
      db.execute("UPDATE approval_rules SET name = COALESCE(?1, name), trigger_json = COALESCE(?2, trigger_json), "
                 "approver_group_id = COALESCE(?3, approver_group_id), mode = COALESCE(?4, mode), "
                 "enabled = COALESCE(?5, enabled), sort_order = COALESCE(?6, sort_order), updated_at = ?7 "
                 "WHERE company_id = ?8 AND id = ?9",
                 {name, trigger_json, group, mode, enabled, update.sort_order, updated_at, company_id, update.id}));
  TRY(db.commit());
  return {};
}

Result<void> delete_approval_rule(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto db = TRY(pool.begin_immediate());
  // Asked first, so an unknown id answers NotFound; the DELETE alone would succeed with no row
  // touched.
  auto rule =
      TRY(db.fetch_optional("SELECT 1 FROM approval_rules WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!rule) return fail(DomainError::not_found("ApprovalRule", std::string(id)));
  // Must come before the UPDATE below, which does not look at the mode and would cancel hard
  // requests too.
  TRY(require_no_held_requests(db, company_id, id));
  // What is still pending holds nothing back (soft); without its rule nobody would see it again.
  TRY(
      db.execute("UPDATE approval_requests SET status = 'cancelled', decided_at = datetime('now'), "
                 "decision_reason = 'auto: regel verwijderd' WHERE company_id = ?1 AND rule_id = ?2 "
                 "AND status = 'pending'",
                 {company_id, id}));
  TRY(db.execute("DELETE FROM approval_rules WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  // A failed commit is the method's own failure: the cancellations and the deletion take effect
  // together or not at all.
  return db.commit();
}

}  // namespace mendavor::approvals
