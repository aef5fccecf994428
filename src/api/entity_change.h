// What the master-data change routes (ledger accounts, journals, relations, companies) share
// around the approval gate, which the domain rooms pass (approvals/entity_change_gate.h): the
// request's user as the requester, and the answers of a held or a made change.
#pragma once

#include <optional>
#include <string_view>

#include "approvals/approval_engine.h"
#include "http/response.h"

namespace mendavor::api {

class RequestContext;

// The request's user and the mail key, for the approval engine and the gate.
approvals::Requester approval_requester(const RequestContext& ctx);

// {"status":"pending_approval","pending_change_id":...}
http::Response pending_approval_answer(std::string_view pending_change_id);

// {"status":...} or, with an id, {"status":...,"id":...}
http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id = std::nullopt);

}  // namespace mendavor::api
