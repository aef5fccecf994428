// The change routes of the ledger accounts under /api/v1/ledger: create, update and delete, each
// through the approval gate for changes of master data. Their rows stand in the ledger route table.
#pragma once

#include "api/reply.h"

namespace mendavor::api {

class RequestContext;

// POST "/": {"status":"created","id":..} or {"status":"pending_approval","pending_change_id":..}.
Reply create_ledger_account(RequestContext& ctx);
// PUT "/update": {"status":"updated"} or held as above.
Reply update_ledger_account(RequestContext& ctx);
// DELETE "/delete": {"status":"deleted"} or held as above; 400 while booking lines use the account.
Reply delete_ledger_account(RequestContext& ctx);

}  // namespace mendavor::api
