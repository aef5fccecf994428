// The relations (customers and suppliers) under /api/v1/relations: the paged list, one relation,
// and create, update and delete through the approval gate for changes of master data.
#pragma once

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::api {

// A new relation's id must be one the company does not use yet: AlreadyExists "Relation".
// Shared by the create route and the carrying out of an approved held create (inside its write
// transaction). Failure: also Storage.
Result<void> check_new_relation(storage::DbTransaction& db, const Relation& relation);

}  // namespace mendavor::api
