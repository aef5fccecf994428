// The relations (customers and suppliers) of a company: the rows with their addresses and bank
// accounts, on the pool or inside a write transaction the caller holds, and the look-up a write
// makes before it stores a reference to a relation.
//
// The company id is part of every key; a missing row is an empty optional, never NotFound (but
// for require_relation and update_relation); every database failure is Storage with the
// database's text; a row that does not decode fails the whole call. Thread-safe (the pool is
// shared, a transaction is the caller's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::relations {

// The relation with its bank accounts.
Result<std::optional<Relation>> get_relation(storage::Pool& pool, std::string_view company_id, std::string_view id);
// Sorts: "name", "telephone", "tax_ident", "email", "city", else id; "desc" descends.
Result<PaginatedResult<Relation>> search_relations(storage::Pool& pool, std::string_view company_id,
                                                   const PageRequest& page, const std::optional<std::string>& search);
// The relation row and its bank accounts in one database transaction.
Result<void> insert_relation(storage::Pool& pool, const Relation& relation);
// Updates the row and replaces the bank accounts in one database transaction. NotFound
// ("Relation", id) when the company has no such relation; nothing is changed then.
Result<void> update_relation(storage::Pool& pool, const Relation& relation);
// Validation "Cannot delete relation '{id}': {n} transaction lines reference it" while booking
// lines of the company name the relation.
Result<void> check_relation_unused(storage::Pool& pool, std::string_view company_id, std::string_view id);
// The same check and the delete under one write lock; the bank accounts go with the relation.
Result<void> delete_relation(storage::Pool& pool, std::string_view company_id, std::string_view id);
Result<bool> relation_exists(storage::Pool& pool, std::string_view company_id, std::string_view id);

// The same rows inside a write transaction the caller holds (the audit-file import, a held
// change carried out): whether the relation exists, its insert with its bank accounts, the
// update (NotFound "Relation" when the company has none) and the guarded delete.
Result<bool> relation_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
Result<void> insert_relation(storage::DbTransaction& db, const Relation& relation);
Result<void> update_relation(storage::DbTransaction& db, const Relation& relation);
Result<void> delete_relation(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// The stored name of the company's relation `id` ("" when the row has none); nothing when the
// company has no such relation. Failure: Storage.
Result<std::optional<std::string>> stored_relation_name(storage::DbTransaction& db, std::string_view company_id,
                                                        std::string_view id);
// The look-up before a write stores a reference to the relation, inside that write's own
// transaction (one row by primary key). Failure: NotFound("Relation", id); Storage.
Result<void> require_relation(storage::DbTransaction& db, std::string_view company_id, std::string_view id);

}  // namespace mendavor::relations
