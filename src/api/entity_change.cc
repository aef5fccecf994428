// The approval gate of the change routes and their answers.
#include "api/entity_change.h"

#include <utility>

#include <fmt/format.h>

#include "api/reply.h"
#include "api/request_context.h"
#include "core/log.h"

namespace mendavor::api {

approvals::Requester approval_requester(const RequestContext& ctx) {
  auto key = ctx.master_key();
  return {ctx.current_user_id(), key ? *key : nullptr};
}

GatePass::GatePass(storage::Pool& pool, std::string company_id, std::optional<std::string> held,
                   std::optional<std::string> soft_change_id)
    : pool_(&pool),
      company_id_(std::move(company_id)),
      held_(std::move(held)),
      soft_change_id_(std::move(soft_change_id)) {}

GatePass::GatePass(GatePass&& other) noexcept
    : pool_(other.pool_),
      company_id_(std::move(other.company_id_)),
      held_(std::move(other.held_)),
      soft_change_id_(std::exchange(other.soft_change_id_, std::nullopt)) {}

GatePass::~GatePass() {
  if (!soft_change_id_ || pool_ == nullptr) return;
  if (auto undone = approvals::cancel_unmade_change(*pool_, company_id_, *soft_change_id_); !undone) {
    log::error("approval gate: cannot cancel change {}: {}", *soft_change_id_, undone.error());
  }
}

Result<GatePass> pass_entity_gate(const RequestContext& ctx, approvals::EntityChange change) {
  approvals::Requester requester = approval_requester(ctx);
  change.requested_by = requester.user_id;
  auto gate = approvals::gate_entity_change(ctx.pool(), change, requester.master_key);
  if (!gate) {
    return fail(DomainError::storage(
        fmt::format("approval gate for {} {}: {}", change.entity_type, change.operation, gate.error())));
  }
  if (gate->held) return GatePass(ctx.pool(), change.company_id, gate->pending_change_id, std::nullopt);
  return GatePass(ctx.pool(), change.company_id, std::nullopt, gate->pending_change_id);
}

http::Response pending_approval_answer(std::string_view pending_change_id) {
  return object_response({{"status", "pending_approval"}, {"pending_change_id", pending_change_id}});
}

http::Response change_status_answer(std::string_view status, std::optional<std::string_view> id) {
  if (id) return object_response({{"status", status}, {"id", *id}});
  return object_response({{"status", status}});
}

}  // namespace mendavor::api
