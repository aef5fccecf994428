// What keeps every pending approval request decidable and in the approvers' lists when a rule, a
// group or a user goes: the deletion is refused while it would leave a request that nobody can
// decide or see, since such a request holds its booking out of the books (or its change unmade)
// for ever. The checks run inside the deleting transaction (REQUIRES: BEGIN IMMEDIATE), so no
// request can arrive between the check and the commit.
//
//   TRY(users::store_group_deletion(pool, company, id, [&](storage::DbTransaction& db) {
//     return approvals::require_group_not_needed(db, company, id);
//   }));
//
// Refusals are Conflict (409) with the key and the requests named: "count" and up to ten ids,
// oldest first, in "requests". Thread-safe; no state of its own.
#pragma once

#include <string_view>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::approvals {

// Passes when no approval rule of the company names group `group_id` as its approver group and no
// pending request waits for it. Failure: Conflict "error.group.in_use|id=G&used_by=approval_rules&
// rules=..." (point the rules at another group first), Conflict "error.group.pending_approvals|
// id=G&count=N&requests=..." (the group's members decide them first); Storage.
Result<void> require_group_not_needed(storage::DbTransaction& db, std::string_view company_id,
                                      std::string_view group_id);

// Passes when every pending request, of any company, that user `user_id` may decide has another
// possible decider: an existing user, not `user_id`, in the request's group of that company, who
// did not ask for the booking or change. Failure: Conflict "error.user.last_approver|id=U&count=N&
// requests=..." (add another member to the group, or decide them first); Storage.
Result<void> require_other_approvers(storage::DbTransaction& db, std::string_view user_id);

// Passes when rule `rule_id` of the company has no pending hard request: such a request holds its
// booking or change until an approver decides it, and without its rule it would drop out of the
// approvers' lists. Failure: Conflict "error.approval.rule_has_pending|id=R&count=N&requests=...";
// Storage.
Result<void> require_no_held_requests(storage::DbTransaction& db, std::string_view company_id,
                                      std::string_view rule_id);

}  // namespace mendavor::approvals
