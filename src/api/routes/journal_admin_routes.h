// The journal administration routes of /api/v1/journals: list, create (through the approval gate
// for changes of master data), update and delete. Their rows stand in the journals route table.
#pragma once

#include "api/reply.h"

namespace mendavor::api {

class RequestContext;

// GET "/": the company's journals ordered by id.
Reply list_company_journals(RequestContext& ctx);
// POST "/": {"status":"created","id":..} or {"status":"pending_approval","pending_change_id":..}.
Reply create_journal(RequestContext& ctx);
// PUT "/update": {"status":"updated"}.
Reply edit_journal(RequestContext& ctx);
// DELETE "/delete": {"status":"deleted"}; 400 while bookings use the journal.
Reply remove_journal(RequestContext& ctx);

}  // namespace mendavor::api
