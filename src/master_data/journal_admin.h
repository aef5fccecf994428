// Keeping a company's journals (dagboeken): the create that passes the four-eyes gate for changes
// of master data, and the delete that refuses while bookings use the journal.
//
// Thread-safe (the storage is); each call makes its own database calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Creates the journal, unless an approval rule holds the create back. The journal is checked
// before the gate so that no create is held that could never be carried out: an id already taken
// in the company is refused with Conflict "error.already_exists|entity=Journal&id={id}", text
// "Journal '{id}' already exists in company '{company}'".
// A pending change carries the journal as sent, as compact JSON, and `requester` is the user
// recorded on it (and the key for the approver mails). A create that soft
// rules let through but whose insert fails leaves its change "cancelled". Failure: Validation as
// above; Storage when the insert fails (a company that does not exist, or a create of the same id
// that came first).
Result<approvals::GatedChange> create_journal(const ledger::Books& storage, const Journal& journal,
                                              const approvals::Requester& requester);

// A held create carried out on approval, inside the write transaction the caller holds: the same
// id check as above, then the insert. Failure: Validation as above; Storage.
Result<void> create_journal(storage::DbTransaction& db, const Journal& journal);

// Deletes the journal unless bookings of the company use it (Validation "Cannot delete journal
// '{id}': {n} transactions exist") or a booking template or an integration names it (Conflict
// "error.journal.in_use", see master_data_delete.h). The checks and the delete run in one immediate
// transaction, so nothing can come to use the journal between them. No such journal is no error.
Result<void> delete_journal(const ledger::Books& storage, std::string_view company_id, std::string_view journal_id);

}  // namespace mendavor::master_data
