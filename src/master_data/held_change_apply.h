// Carrying out a held master-data change once its approvers have approved it, inside the
// transaction that marks it applied. The held payload is the whole record the route received, and
// the change is made by the same checks and writes as the direct route's: ledger accounts and
// relations (create, update, delete), journals (create, update, delete) and companies (create with
// its system groups and periods, rename, and delete of a company that holds no rows). A delete is
// refused while bookings use the record; an update or delete acts on the change's entity id, never
// on an id in the payload. The held payload is read with the record forms of records/ (those the
// direct routes read).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "approvals/approval_decisions.h"
#include "core/result.h"

namespace mendavor::master_data {

// An error text refuses the change: "unknown entity/operation: {type}/{operation}" for a pair
// outside the twelve, "missing entity_id" for an update or delete without one, "payload: {reader
// message}", "missing id in payload" for a relation create, or the action's prefix ("insert
// ledger", "update relation", "delete journal", "insert company", ...) with the refusal's text.
// An approvals::ChangeApplier.
std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change);

// approvals::decide_approval with the held master-data changes carried out by apply_held_change.
Result<std::string> decide_approval(storage::Pool& pool, std::string_view company_id,
                                    const approvals::Decision& decision);

}  // namespace mendavor::master_data
