// The look-up a write makes before it stores a reference to a user: the user must exist, or nothing
// is written. It runs inside the write's own transaction, so a delete cannot slip in between.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::users {

// Failure: NotFound("User", id) when no account has the id; Storage.
Result<void> require_user(storage::DbTransaction& db, std::string_view id);

}  // namespace mendavor::users
