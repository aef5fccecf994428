// The approval gate of the change routes and their answers.
#include "api/entity_change.h"

#include <fmt/format.h>

#include "api/reply.h"
#include "api/request_context.h"
#include "json/writer.h"

namespace mendavor::api {

Result<std::optional<std::string>> pass_entity_gate(const RequestContext& ctx, approvals::EntityChange change) {
  change.requested_by = ctx.current_user_id();
  auto gate = approvals::gate_entity_change(ctx.pool(), change);
  if (!gate) {
    return fail(DomainError::storage(
        fmt::format("approval gate for {} {}: {}", change.entity_type, change.operation, gate.error())));
  }
  if (gate->held) return gate->pending_change_id;
  return std::nullopt;
}

http::Response pending_approval_answer(std::string_view pending_change_id) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("pending_approval");
  w.key("pending_change_id");
  w.string(pending_change_id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string(status);
  if (id) {
    w.key("id");
    w.string(*id);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api
