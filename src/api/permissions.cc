// Request context and permission checks.
#include "api/permissions.h"

#include "api/app_state.h"
#include "api/principal.h"
#include "api/request_headers.h"
#include "core/validation.h"
#include "users/access_rules.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kCompanyDenied = "error.access_denied.company";
constexpr std::string_view kAuthPrefix = "/api/v1/auth/";

// The methods the read-only rule stops (PATCH is not among them).
bool is_mutating(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "DELETE";
}

// Whether the principal reaches the company; Storage when the company list cannot be read. The gate
// admits a key bound to a company only while its user reaches that company, so the key's own
// company is all there is to compare here.
Result<bool> principal_reaches(storage::Pool& pool, const Principal& principal, std::string_view company_id) {
  if (!principal.has_user()) return false;
  if (principal.kind == Principal::Kind::ApiKey && !principal.key_company.empty()) {
    return principal.key_company == company_id;
  }
  if (principal.reached_company == company_id) return true;  // the gate found it in this request
  return users::user_reaches_company(pool, principal.user_id, company_id);
}

}  // namespace

DomainError validation_error(std::string_view text) {
  return DomainError::validation(std::string(text));
}

bool read_only_forbids(storage::Pool& pool, const http::Request& request, const Principal& principal,
                       std::string_view company_id) {
  if (!principal.has_user() || !is_mutating(request.method)) return false;
  if (principal.kind == Principal::Kind::Session && request.path.starts_with(kAuthPrefix)) return false;
  return users::is_read_only_in_company(pool, principal.user_id, company_id);
}

std::optional<std::string> current_user_id(const http::Request& request) {
  const Principal& principal = principal_of(request);
  if (!principal.has_user()) return std::nullopt;
  return principal.user_id;
}

bool caller_is_installation_admin(const AppState& state, const http::Request& request) {
  const Principal& principal = principal_of(request);
  if (!principal.has_user()) return false;
  if (principal.installation_admin) return *principal.installation_admin;
  return users::is_installation_admin(state.pool.pool(), principal.user_id);
}

std::optional<std::string> session_user_id(const http::Request& request) {
  const Principal& principal = principal_of(request);
  if (principal.kind != Principal::Kind::Session) return std::nullopt;
  return principal.user_id;
}

std::string company_or_default(std::optional<std::string_view> company) {
  std::string_view trimmed = company ? trim_white_space(*company) : std::string_view{};
  return std::string(trimmed.empty() ? kDefaultCompany : trimmed);
}

Result<std::string> require_named_company_access(const AppState& state, const http::Request& request,
                                                 std::string_view company_id) {
  bool reached = TRY(principal_reaches(state.pool.pool(), principal_of(request), company_id));
  if (!reached) return fail(DomainError::access_denied(std::string(kCompanyDenied)));
  return std::string(company_id);
}

Result<std::string> require_company_access(const AppState& state, const http::Request& request,
                                           std::optional<std::string_view> company) {
  return require_named_company_access(state, request, company_or_default(company));
}

Result<void> require_permission(const AppState& state, const http::Request& request, std::string_view company_id,
                                std::string_view key) {
  if (state.single_user) return {};
  const Principal& principal = principal_of(request);
  if (!principal.has_user()) return fail(validation_error("error.unauthorized"));
  // A key bound to a company grants nothing elsewhere, whatever its user holds there.
  if (principal.kind == Principal::Kind::ApiKey && !principal.key_company.empty() &&
      principal.key_company != company_id) {
    return fail(validation_error("error.permission_denied"));
  }
  auto reached = principal_reaches(state.pool.pool(), principal, company_id);
  if (!reached || !*reached) return fail(validation_error("error.permission_denied"));
  if (!users::user_has_permission(state.pool.pool(), company_id, principal.user_id, key)) {
    return fail(validation_error("error.permission_denied"));
  }
  return {};
}

Result<void> require_key_in_company(const AppState& state, const http::Request& request, std::string_view company_id,
                                    std::string_view key) {
  if (caller_is_installation_admin(state, request)) return {};
  return require_permission(state, request, company_id, key);
}

Result<void> require_company_member(const AppState& state, const http::Request& request, std::string_view company_id) {
  if (state.single_user) return {};
  const Principal& principal = principal_of(request);
  if (!principal.has_user()) return fail(validation_error("error.unauthorized"));
  auto reached = principal_reaches(state.pool.pool(), principal, company_id);
  if (!reached || !*reached) return fail(validation_error("error.permission_denied"));
  return {};
}

Result<std::string> require_global_permission(const AppState& state, const http::Request& request,
                                              std::string_view key) {
  const Principal& principal = principal_of(request);
  switch (principal.kind) {
    case Principal::Kind::Anonymous: return fail(DomainError::auth_failed("error.auth.no_session"));
    case Principal::Kind::ApiKey: return fail(DomainError::auth_failed("error.auth.invalid_session"));
    case Principal::Kind::Session: break;
  }
  if (!users::user_has_permission(state.pool.pool(), kDefaultCompany, principal.user_id, key)) {
    return fail(DomainError::access_denied("error.access_denied.admin_only"));
  }
  return principal.user_id;
}

}  // namespace mendavor::api
