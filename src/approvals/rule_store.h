// The approval rules as data: checking a rule, and the rows of `approval_rules` that the rule
// routes list, create, change and delete. Matching rules is the engine's (approval_engine.h).
//
//   auto id = TRY(approvals::create_approval_rule(pool, rule));  // checked, looked up, stored
//
// Every statement binds the company; thread-safe (the pool is), no lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::approvals {

// The error key of the first failing check, or nothing when the rule is valid: a name or approver
// group that is blank after trimming Unicode white space ("error.approval.name_required",
// "error.approval.group_required"), then by trigger: a blank journal id ("...journal_required"),
// an amount not above zero ("...amount_positive"), a side other than exactly "debit" or "credit"
// ("...side_invalid"), an entity type other than exactly "journal", "company", "relation",
// "ledger_account" ("...entity_type_invalid"), an operation other than exactly "any", "create",
// "update", "delete" ("...operation_invalid"). Changes nothing; pure.
std::optional<std::string_view> validate_approval_rule(const ApprovalRule& rule);

// One row as the rule list shows it: the stored texts, passed on as they are.
struct StoredRule {
  std::string id;
  std::string name;
  std::optional<std::string> trigger_json;  // none when the column is not text
  std::string approver_group_id;            // empty when NULL
  std::string mode;
  bool enabled = false;
  std::int64_t sort_order = 0;
  std::string created_at;
  std::string updated_at;
};

// The company's rules, enabled or not, by sort order then name (byte order). Failure: Storage.
Result<std::vector<StoredRule>> list_approval_rules(storage::Pool& pool, std::string_view company_id);

// Stores `rule` as it stands (the caller trims, validates and looks up) inside the caller's
// transaction; the time stamps take the database's `datetime('now')`. Failure: Storage (a company
// that does not exist is refused by its trigger).
Result<void> insert_approval_rule(storage::DbTransaction& db, const ApprovalRule& rule);

// A new rule from the rule route: its name and approver group trimmed, a fresh id "aprule_{uuid}"
// (`rule.id` is not read), checked, its approver group and the journal of its trigger looked up in
// the company in the transaction that stores it; answers the id. Failure, nothing written:
// Validation with the key of validate_approval_rule; NotFound "Group", then NotFound "Journal";
// Internal when no id can be drawn; Storage.
Result<std::string> create_approval_rule(storage::Pool& pool, ApprovalRule rule);

// The fields an update gives; absent ones keep their stored value.
struct RuleUpdate {
  std::string id;
  std::optional<std::string> name;
  std::optional<RuleTrigger> trigger;
  std::optional<std::string> approver_group_id;
  std::optional<bool> hard;
  std::optional<bool> enabled;
  std::optional<std::int64_t> sort_order;
};

// Changes rule `update.id` of the company in one write transaction: the given name and approver
// group trimmed, the given fields merged over the stored rule, and the merged rule validated as a
// new one (so no update leaves a rule whose requests nobody can decide), a given approver group and
// the journal of a given trigger looked up as the create does. The stamp `updated_at` is in the
// form the table's default writes at a create (SQLite's datetime, clock::to_sql_datetime).
// Failure, nothing written: NotFound("ApprovalRule", id) when the company has no such rule;
// Validation with the key of validate_approval_rule; NotFound "Group" or "Journal"; Storage.
Result<void> update_approval_rule(storage::Pool& pool, std::string_view company_id, const RuleUpdate& update,
                                  std::string_view updated_at);

// Deletes the rule in one write transaction. A pending hard request of it refuses the deletion:
// it holds its booking or change until an approver decides, and would drop out of the approvers'
// lists with its rule. Its pending soft requests, which hold nothing back, are cancelled with it
// ("auto: regel verwijderd"); decided requests stay as the booking's history. Failure, nothing
// written: NotFound("ApprovalRule", id) when the company has no such rule; Conflict
// "error.approval.rule_has_pending|..." (pending_guard.h); Storage.
Result<void> delete_approval_rule(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::approvals
