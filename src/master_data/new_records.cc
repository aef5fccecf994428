// The check of a new relation.
#include "master_data/new_records.h"

#include "ledger/books.h"
#include "relations/relation_store.h"

namespace mendavor::master_data {

// Looks the relation's id up within its own company on the caller's transaction and turns a hit
// into a refusal; nothing is written.
Result<void> check_new_relation(storage::DbTransaction& db, const Relation& relation) {
  if (TRY(relations::relation_exists(db, relation.company_id, relation.id))) {
    return fail(DomainError::already_exists("Relation", relation.id));
  }
  return {};
}

}  // namespace mendavor::master_data
