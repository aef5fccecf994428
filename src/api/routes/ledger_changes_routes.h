// The change routes of the ledger accounts under /api/v1/ledger: create, update and delete, each
// through the approval gate for changes of master data. Their rows stand in the ledger route table.
#pragma once

#include "api/reply.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::api {

// The checks of a new account, inside the write transaction that stores it (the create route's,
// or the one carrying out an approved held create): an id and a description that are not blank,
// and an id the company does not use yet (AlreadyExists "LedgerAccount"). Failure: also Storage.
Result<void> check_new_ledger_account(storage::DbTransaction& db, const LedgerAccount& account);

class RequestContext;

// POST "/": {"status":"created","id":..} or {"status":"pending_approval","pending_change_id":..}.
Reply create_ledger_account(RequestContext& ctx);
// PUT "/update": {"status":"updated"} or held as above.
Reply update_ledger_account(RequestContext& ctx);
// DELETE "/delete": {"status":"deleted"} or held as above; 400 while booking lines use the account.
Reply delete_ledger_account(RequestContext& ctx);

}  // namespace mendavor::api
