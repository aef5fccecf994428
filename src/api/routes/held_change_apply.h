// The applier of held master-data changes as the decision route hands it to the approvals room:
// master_data/held_change_apply.h with the readers of the records the direct routes received.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "approvals/approval_decisions.h"

namespace mendavor::api {

// As master_data::apply_held_change; "payload: {reader message}" when the payload is not the record.
std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change);

}  // namespace mendavor::api
