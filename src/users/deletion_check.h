// The check a deletion of a group or a user runs for what other rooms keep about the record (an
// approval request that waits for the group, say). The users room knows only its own tables; the
// caller hands in what the others need.
#pragma once

#include <functional>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

// Runs inside the deletion's transaction, before anything is removed, so what it checks still
// holds when the deletion commits. Its failure refuses the deletion whole.
using DeletionCheck = std::function<Result<void>(storage::DbTransaction&)>;

}  // namespace mendavor::users
