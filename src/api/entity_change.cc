// The requester and the answers of the master-data change routes.
#include "api/entity_change.h"

#include "api/reply.h"
#include "api/request_context.h"

namespace mendavor::api {

approvals::Requester approval_requester(const RequestContext& ctx) {
  auto key = ctx.master_key();
  return {ctx.current_user_id(), key ? *key : nullptr};
}

http::Response pending_approval_answer(std::string_view pending_change_id) {
  return object_response({{"status", "pending_approval"}, {"pending_change_id", pending_change_id}});
}

http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id) {
  if (id) return object_response({{"status", status}, {"id", *id}});
  return object_response({{"status", status}});
}

}  // namespace mendavor::api
