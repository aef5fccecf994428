// Carrying out a held master-data change once its approvers have approved it, inside the
// transaction that marks it applied. The held payload is the whole record the route received.
// Built so far: ledger accounts (create, update and delete, with their category and RGS code; a
// delete is refused while booking lines use the account). Any other change is refused with
// "unknown entity/operation: {type}/{operation}", which rejects it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "approvals/approval_decisions.h"

namespace mendavor::api {

// An error text refuses the change ("payload: ...", "insert ledger: ...", "update ledger: ...",
// "delete ledger: ...", "missing entity_id", "unknown
// entity/operation: ...").
std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change);

}  // namespace mendavor::api
