// The approval gate as the master-data change routes ask it (relations, companies), and the
// answers those routes share. A change is asked for by the request's user; a gate that cannot tell
// whether a rule would hold the change refuses it rather than letting it through.
//
//   auto gate = TRY(pass_entity_gate(ctx, {company, "relation", "delete", id, {}, payload}));
//   if (gate.held()) return pending_approval_answer(*gate.held());
//   TRY(...make the change...);
//   gate.made();
//   return change_status_answer("deleted");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "approvals/entity_change_gate.h"
#include "core/result.h"
#include "http/response.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::api {

class RequestContext;

// The request's user and the mail key, for the approval engine and the gate.
approvals::Requester approval_requester(const RequestContext& ctx);

// The gate's answer to a route. Held: the route must not make the change. Otherwise the route
// makes it and then calls made(); when soft rules recorded the change ("applied") and the pass
// goes out of scope without made() (the route refused or failed), the change and its pending
// requests are set "cancelled", so the record never shows a change that did not happen.
class GatePass {
 public:
  GatePass() = default;
  GatePass(storage::Pool& pool, std::string company_id, std::optional<std::string> held,
           std::optional<std::string> soft_change_id);
  GatePass(GatePass&& other) noexcept;
  GatePass& operator=(GatePass&&) = delete;
  GatePass(const GatePass&) = delete;
  ~GatePass();

  // The pending change's id when a hard rule holds the change back.
  const std::optional<std::string>& held() const { return held_; }
  void made() { soft_change_id_.reset(); }

 private:
  storage::Pool* pool_ = nullptr;
  std::string company_id_;
  std::optional<std::string> held_;
  std::optional<std::string> soft_change_id_;  // set until made()
};

// Runs the gate for `change`, with `requested_by` set to the request's user; the approvers are
// mailed. Failure: Storage "approval gate for {entity type} {operation}: {gate error}"; nothing of
// the gate stays and the caller must not make the change.
Result<GatePass> pass_entity_gate(const RequestContext& ctx, approvals::EntityChange change);

// {"status":"pending_approval","pending_change_id":...}
http::Response pending_approval_answer(std::string_view pending_change_id);

// {"status":...} or, with an id, {"status":...,"id":...}
http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id = std::nullopt);

}  // namespace mendavor::api
