// The checks of new master-data rows.
#include "master_data/new_records.h"

#include "core/validation.h"
#include "storage/sqlite_storage.h"

namespace mendavor::master_data {

Result<void> check_new_ledger_account(storage::DbTransaction& db, const LedgerAccount& account) {
  TRY(validate_ledger_account(account));
  if (TRY(storage::ledger_account_exists(db, account.company_id, account.id))) {
    return fail(DomainError::already_exists("LedgerAccount", account.id));
  }
  return {};
}

Result<void> check_new_relation(storage::DbTransaction& db, const Relation& relation) {
  if (TRY(storage::relation_exists(db, relation.company_id, relation.id))) {
    return fail(DomainError::already_exists("Relation", relation.id));
  }
  return {};
}

}  // namespace mendavor::master_data
