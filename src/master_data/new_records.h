// The check of a new relation, shared by the direct create route and the carrying out of an
// approved held create, inside the write transaction that stores the row. (A new ledger
// account's check is `master_data/ledger_account_admin.h`'s.)
#pragma once

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::master_data {

// An id the company does not use yet: AlreadyExists "Relation". Failure: also Storage.
Result<void> check_new_relation(storage::DbTransaction& db, const Relation& relation);

}  // namespace mendavor::master_data
