// The approval gate as the master-data change routes ask it (ledger accounts, relations), and the
// answers those routes share. A change is asked for by the request's user; a gate that cannot tell
// whether a rule would hold the change refuses it rather than letting it through.
//
//   if (auto held = TRY(pass_entity_gate(ctx, {company, "relation", "delete", id, {}, payload}))) {
//     return pending_approval_answer(*held);
//   }
//   ...make the change...
//   return change_status_answer("deleted");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "approvals/entity_change_gate.h"
#include "core/result.h"
#include "http/response.h"

namespace mendavor::api {

class RequestContext;

// Runs the gate for `change`, with `requested_by` set to the request's user. Success: the id of
// the pending change when a hard rule holds it back (the caller must not make the change), else
// nullopt (no rule, or soft rules only: the caller makes the change now).
// Failure: Storage "approval gate for {entity type} {operation}: {gate error}"; nothing of the
// gate stays and the caller must not make the change.
Result<std::optional<std::string>> pass_entity_gate(const RequestContext& ctx, approvals::EntityChange change);

// {"status":"pending_approval","pending_change_id":...}
http::Response pending_approval_answer(std::string_view pending_change_id);

// {"status":...} or, with an id, {"status":...,"id":...}
http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id = std::nullopt);

}  // namespace mendavor::api
