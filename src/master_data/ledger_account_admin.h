// Keeping a company's ledger accounts: create, update and delete, each through the four-eyes gate
// for changes of master data. A change is held when a hard rule matches, before the account checks
// run, so the approver sees the change as asked; otherwise it is checked as the direct path checks
// it and made at once. A gate that cannot tell whether a rule would hold the change refuses it
// rather than letting it through (approvals/entity_change_gate.h).
//
// A pending change carries the account as compact JSON (as sent for a create or update, as stored
// for a delete), and `requester` is the user recorded on it (and the key
// for the approver mails). A change that soft rules let through but that then fails leaves its
// pending change "cancelled". Thread-safe (the storage is).
#pragma once

#include <string>

#include "approvals/approval_engine.h"
#include "approvals/entity_change_gate.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}
namespace mendavor::ledger {
class Books;
}

namespace mendavor::master_data {

// The checks of a new account, inside the write transaction that stores it (the create's, or the
// one carrying out an approved held create): an id and a description that are not blank, and an
// id the company does not use yet (AlreadyExists "LedgerAccount"). Failure: also Storage.
Result<void> check_new_ledger_account(storage::DbTransaction& db, const LedgerAccount& account);

// Failure, with nothing changed: Storage "approval gate for ledger_account {operation}: {gate
// error}" when the gate fails; then those of the change itself: for a create those of
// check_new_ledger_account; for a delete those of remove_ledger_account (master_data_delete.h):
// Validation while booking lines use the account, Conflict while other rows name it; Storage.
Result<approvals::GatedChange> create_ledger_account(const ledger::Books& storage, const LedgerAccount& account,
                                                     const approvals::Requester& requester);
// No existence check: an update of an id the company does not have changes nothing.
Result<approvals::GatedChange> update_ledger_account(const ledger::Books& storage, const LedgerAccount& account,
                                                     const approvals::Requester& requester);
// `stored` is the account as the company has it (the caller found it).
Result<approvals::GatedChange> delete_ledger_account(const ledger::Books& storage, const LedgerAccount& stored,
                                                     const approvals::Requester& requester);

}  // namespace mendavor::master_data
