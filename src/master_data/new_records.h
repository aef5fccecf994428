// The checks of a new ledger account and a new relation, shared by the direct create routes and
// the carrying out of an approved held create, inside the write transaction that stores the row.
#pragma once

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::master_data {

// An id and a description that are not blank, and an id the company does not use yet
// (AlreadyExists "LedgerAccount"). Failure: also Storage.
Result<void> check_new_ledger_account(storage::DbTransaction& db, const LedgerAccount& account);

// An id the company does not use yet: AlreadyExists "Relation". Failure: also Storage.
Result<void> check_new_relation(storage::DbTransaction& db, const Relation& relation);

}  // namespace mendavor::master_data
