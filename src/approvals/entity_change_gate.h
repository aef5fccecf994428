// The four-eyes gate for changes of master data (ledger accounts, journals, ...): before a change
// is made, the company's enabled approval rules whose trigger is `entity_change` for this entity
// type and operation (or operation "any") are looked up. When any match, the change is recorded as
// a pending change with one approval request per matching rule; a matching hard rule holds the
// change back until a decision, soft rules only record it (status "applied") and let it through.
//
// Every change of master data passes it through `pass_gate_and_make`:
//
//   auto outcome = TRY(approvals::pass_gate_and_make(pool, {company, "relation", "delete", id, {}, payload},
//                                                    requester, [&] { return delete_the_relation(); }));
//   if (outcome.held) ... answer the pending change outcome.pending_change_id ...
//
// Carrying out a held change on approval belongs to the decision routes.
// Thread-safe (the pool is); holds no lock of its own.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::approvals {

struct EntityChange {
  std::string company_id;
  std::string entity_type;                  // "ledger_account", "journal", "relation", "company"
  std::string operation;                    // "create", "update", "delete"
  std::optional<std::string> entity_id;     // none for a create
  std::optional<std::string> requested_by;  // the user asking for the change
  std::string payload_json;                 // what the change writes, carried out on approval
};

struct GateOutcome {
  bool held = false;                             // a hard rule matched: the caller must not make the change
  std::optional<std::string> pending_change_id;  // "pc_" + 32 hex digits; set when any rule matched
  friend bool operator==(const GateOutcome&, const GateOutcome&) = default;
};

// The enabled rules with an `entity_change` trigger for exactly this entity type and for this
// operation or "any", in the order given. Cannot fail.
std::vector<ApprovalRule> collect_matching_entity_change_rules(const std::vector<ApprovalRule>& rules,
                                                               std::string_view entity_type,
                                                               std::string_view operation);

// Runs the gate for one change. Without a matching rule: {false, none}, nothing written.
// Otherwise, in one database transaction: the `pending_changes` row (status "pending" when a hard
// rule matched, else "applied") and one pending `approval_requests` row per matching rule
// (`transaction_id` 0, the rule's mode and approver group).
// After the commit the approvers of each matching rule are mailed, rule after rule, with the
// `master_key` that opens the SMTP password (null: nobody is mailed); see approval_notify.h.
// Failure: a text starting "load rules: ", "begin tx: ", "insert pending_change: ",
// "insert request: " or "commit: "; nothing of the gate stays and nobody is mailed. Whether a rule
// would have held the change is then unknown, so a caller must not make the change (the four-eyes
// rule: a failing gate never lets a change through).
std::expected<GateOutcome, std::string> gate_entity_change(storage::Pool& pool, const EntityChange& change,
                                                           const secrets::MasterKey* master_key);

// A change that soft rules let through (recorded "applied") but that the caller then refused or
// failed to make: the change is set "cancelled" and its pending requests "cancelled" with the
// reason "auto: wijziging niet uitgevoerd", in one transaction, so the record never shows a change
// that did not happen. Only an "applied" change is touched. Failure: the database's text (the
// caller logs it; its own answer stands).
std::expected<void, std::string> cancel_unmade_change(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view pending_change_id);

// Made at once, or held for approval with its pending change.
struct GatedChange {
  bool held = false;
  std::string pending_change_id;  // set when held
};

// Runs the gate for `change`, asked by `requester` (the user recorded on it, and the key for the
// approver mails), then `make` unless a hard rule holds the change. When soft rules recorded the
// change and `make` then fails, the change is cancelled again (cancel_unmade_change), so the
// record never shows a change that did not happen. Failure: Storage "approval gate for {entity
// type} {operation}: {the gate's error}" when the gate cannot tell whether a rule would hold the
// change (nothing made); also those of `make`.
Result<GatedChange> pass_gate_and_make(storage::Pool& pool, EntityChange change, const Requester& requester,
                                       const std::function<Result<void>()>& make);

}  // namespace mendavor::approvals
