// The request-context helpers bound to one request.
#include "api/request_context.h"

#include <array>

#include "api/permissions.h"
#include "api/request_audit.h"
#include "api/request_headers.h"
#include "core/query_fields.h"
#include "users/access_rules.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kReadOnlyDenied = "error.access_denied.read_only";

// Names that sibling routes give the same query field: a route reads one of each group.
constexpr std::array<std::array<std::string_view, 2>, 3> kSiblingNames{{
    {"year", "fiscal_year"},
    {"from", "date_from"},
    {"to", "date_to"},
}};

}  // namespace

std::optional<DomainError> misnamed_query_field(std::string_view query,
                                                const std::function<bool(std::string_view)>& reads) {
  for (const auto& [key, text] : parse_form_pairs(query)) {
    if (reads(key)) continue;
    for (const auto& group : kSiblingNames) {
      if (std::ranges::find(group, key) == group.end()) continue;
      for (std::string_view name : group) {
        if (name != key && reads(name)) {
          return query_field_error(key, name);
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> RequestContext::raw_param(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return values_[i];
  }
  return std::nullopt;
}

Result<std::string> RequestContext::require_company_access(std::optional<std::string_view> company) const {
  return require_exact_company_access(company_or_default(company));
}

Result<std::string> RequestContext::require_exact_company_access(std::string_view company) const {
  using Scope = Permission::Scope;
  if (permission_.scope == Scope::Default) TRY(api::require_global_permission(state_, request_, permission_.key));
  auto reached = TRY(api::require_named_company_access(state_, request_, company));
  // The gate judged the company the query names; the body may name another.
  if (read_only_forbids(pool(), request_, principal(), reached)) {
    return fail(DomainError::access_denied(std::string(kReadOnlyDenied)));
  }
  // The audit row of a changing request names the company the handler acted on.
  note_acted_company(request_, reached);
  if (permission_.scope == Scope::Company) {
    auto held = api::require_key_in_company(state_, request_, reached, permission_.key);
    if (!held && !permission_.alternative_key.empty()) {
      held = api::require_key_in_company(state_, request_, reached, permission_.alternative_key);
    }
    TRY(held);
  }
  // A company that does not exist is not found, for reads as for writes (and before any write, so
  // that a mistyped company draws no booking number and leaves no row). Only a caller who reaches
  // it gets this far, so the answer tells nobody else which ids exist.
  if (!permission_.creates_company) TRY(require_existing_company(reached));
  return reached;
}

Result<void> RequestContext::require_existing_company(std::string_view company) const {
  const Principal& caller = principal();
  if (caller.reached_company == company && caller.reached_company_exists) return {};  // the gate saw it
  return users::require_existing_company(pool(), company);
}

Result<std::string> RequestContext::require_sent_company_access(const std::optional<std::string>& company) const {
  return require_exact_company_access(company ? std::string_view(*company) : kDefaultCompany);
}

std::optional<std::string> RequestContext::current_user_id() const {
  return api::current_user_id(request_);
}

Result<void> RequestContext::require_permission(std::string_view company_id, std::string_view key) const {
  return api::require_permission(state_, request_, company_id, key);
}

Result<void> RequestContext::require_company_member(std::string_view company_id) const {
  return api::require_company_member(state_, request_, company_id);
}

Result<std::string> RequestContext::require_global_permission(std::string_view key) const {
  return api::require_global_permission(state_, request_, key);
}

Result<void> RequestContext::limit_operation(const OperationScope& scope) const {
  return api::limit_operation(state_, request_, scope);
}

Result<ParseGate::Slot> RequestContext::enter_costly_parse() const {
  if (auto user = current_user_id(); user && !TRY(users::user_belongs_to_a_company(pool(), *user))) {
    return fail(DomainError::access_denied("error.access_denied.no_company"));
  }
  return enter_peer_call();
}

Result<ParseGate::Slot> RequestContext::enter_peer_call() const {
  return upload_parse_gate().enter(client_key(request_));
}

Result<ParseGate::Slot> RequestContext::enter_costly_parse(const OperationScope& scope) const {
  auto slot = TRY(enter_costly_parse());
  TRY(limit_operation(scope));
  return slot;
}

Result<const secrets::MasterKey*> RequestContext::master_key() const {
  if (!state_.integrations) return fail(DomainError::internal("the master key is not loaded"));
  return &state_.integrations->master_key;
}

}  // namespace mendavor::api
