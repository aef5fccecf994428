// The authentication gate: public paths, the API-key road and the session road.
#include "api/authenticate.h"

#include <array>

#include "api/app_state.h"
#include "api/client_address.h"
#include "api/error_response.h"
#include "api/permissions.h"
#include "api/principal.h"
#include "api/request_headers.h"
#include "api/route_permission.h"
#include "core/clock.h"
#include "crypto/password.h"
#include "users/access_rules.h"
#include "users/credential_store.h"

namespace mendavor::api {
namespace {

struct PublicPath {
  std::string_view path;
  bool prefix;
};

constexpr std::array<PublicPath, 15> kPublicPaths = {{
    {"/api/v1/auth/login", false},
    {"/api/v1/auth/setup", false},
    {"/api/v1/auth/needs-setup", false},
    {"/api/v1/auth/mode", false},
    {"/api/v1/auth/totp/login", false},
    {"/api/v1/auth/auto-login", false},
    {"/api/v1/auth/forgot-password", false},
    {"/api/v1/auth/reset-password-token", false},
    {"/api/v1/oauth/login", true},
    {"/api/v1/oauth/callback", true},
    {"/api/v1/oauth/providers", false},
    {"/api/v1/auth/invite-info", false},
    {"/api/v1/auth/accept-invite", false},
    {"/api/v1/settings/version", false},
    {"/api/v1/integrations/psd2/callback", false},
}};

constexpr std::string_view kAuthPrefix = "/api/v1/auth/";
constexpr std::string_view kCompaniesPrefix = "/api/v1/companies";

// Limited: the client address presented too many wrong tokens; Busy: every Argon2 slot was taken.
enum class Outcome { Admit, Unauthorized, Forbidden, Failed, Limited, Busy };

http::Response refusal(Outcome outcome) {
  switch (outcome) {
    case Outcome::Unauthorized: return http::Response::empty(401);
    case Outcome::Forbidden: return http::Response::empty(403);
    case Outcome::Limited: return into_error_response(DomainError::rate_limited("error.auth.too_many_key_failures"));
    case Outcome::Busy: return into_error_response(DomainError::rate_limited("error.auth.key_check_busy"));
    default: return http::Response::empty(500);
  }
}

// The company the gate judges: the one the query names, else `default`. A write that names none in
// its query acts on the company its body names, which the gate cannot see: the handler's own check
// judges that one (company access, the route's permission key and the read-only rule, in
// RequestContext::require_company_access), so the gate does not refuse it for `default`.
std::optional<std::string_view> gated_company(const http::Request& request) {
  if (auto named = named_company(request.query)) return named;
  bool judged_by_handler = is_write_method(request.method) && !request.path.starts_with(kAuthPrefix) &&
                           !request.path.starts_with(kCompaniesPrefix);
  if (judged_by_handler) return std::nullopt;
  return kDefaultCompany;
}

bool gate_forbids_read_only(storage::Pool& pool, const http::Request& request, const Principal& principal) {
  auto company = gated_company(request);
  return company && read_only_forbids(pool, request, principal, *company);
}

// The company the company gate judges for a session or a key bound to none: none on the routes of
// the session itself and of the company list, and none for a write the handler judges.
std::optional<std::string_view> judged_company(const http::Request& request) {
  if (request.path.starts_with(kAuthPrefix) || request.path.starts_with(kCompaniesPrefix)) return std::nullopt;
  return gated_company(request);
}

// Keeps what the lookup found of the user on the principal, for the checks after the gate.
void keep_access(Principal& principal, const users::GateAccess& access, std::optional<std::string_view> company) {
  principal.installation_admin = access.installation_admin;
  if (company && access.reaches_company) {
    principal.reached_company = std::string(*company);
    principal.reached_company_exists = access.company_exists;
  }
}

// The company gate shared by sessions and unbound keys, on what their lookup found.
Outcome check_company(const http::Request& request, const Principal& principal) {
  auto company = judged_company(request);
  if (!company) return Outcome::Admit;
  return principal.reached_company == *company ? Outcome::Admit : Outcome::Forbidden;
}

// The key row a token verified against before, re-read so that a revoked key or an inactive user
// counts at once. Admit with `key` left empty when the token is not remembered (or its row now
// holds another hash): the caller verifies it afresh.
Outcome recall_key(const AppState& state, std::string_view digest, std::optional<std::string_view> company,
                   std::optional<users::KeyCandidate>& key) {
  auto remembered = state.key_checks->recall(digest, clock::now());
  if (!remembered) return Outcome::Admit;
  auto row = users::find_active_key(state.pool.pool(), remembered->key_id, company);
  if (!row) return Outcome::Failed;
  if (!*row) {
    state.key_checks->forget(digest);
    return Outcome::Unauthorized;
  }
  if ((*row)->key_hash == remembered->key_hash) {
    key = std::move(*row);
  } else {
    state.key_checks->forget(digest);
  }
  return Outcome::Admit;
}

// The active key whose Argon2 hash the token matches, tried in the order the candidates come.
Outcome verify_key(const AppState& state, std::string_view token, std::optional<std::string_view> company,
                   std::optional<users::KeyCandidate>& key) {
  auto candidates = users::key_candidates(state.pool.pool(), token.substr(0, users::kApiKeyPrefixLength), company);
  if (!candidates) return Outcome::Failed;
  for (users::KeyCandidate& candidate : *candidates) {
    if (!candidate.key_hash) continue;
    auto matched = state.key_checks->verify(token, *candidate.key_hash);
    if (!matched) return Outcome::Busy;
    if (*matched) {
      key = std::move(candidate);
      return Outcome::Admit;
    }
  }
  return Outcome::Unauthorized;
}

// The key of the token, with its user's access (`company`: for a key bound to none): from the
// memory of verified tokens, else by Argon2 (which a client address that keeps presenting wrong
// tokens no longer gets).
Outcome find_key(const AppState& state, std::string_view token, const std::string& address,
                 std::optional<std::string_view> company, std::optional<users::KeyCandidate>& key) {
  std::string digest = KeyChecks::token_digest(token);
  if (Outcome recalled = recall_key(state, digest, company, key); recalled != Outcome::Admit || key) return recalled;
  const std::string failures_key = "key-failures:" + address;
  if (state.key_failure_limiter->check_rate_limit(failures_key)) return Outcome::Limited;
  Outcome verified = verify_key(state, token, company, key);
  if (verified == Outcome::Unauthorized) state.key_failure_limiter->record_attempt(failures_key);
  if (verified != Outcome::Admit || !key->id || !key->key_hash) return verified;
  state.key_checks->remember(std::move(digest), {*key->id, *key->key_hash}, clock::now());
  return Outcome::Admit;
}

Outcome admit_api_key(const AppState& state, http::Request& request, std::string_view token, Principal& principal) {
  storage::Pool& pool = state.pool.pool();
  const auto company = judged_company(request);
  std::optional<users::KeyCandidate> key;
  if (Outcome found = find_key(state, token, principal.address, company, key); found != Outcome::Admit) return found;
  if (!key->id || !key->user_id || !key->company_id) return Outcome::Unauthorized;
  if (!key->key_prefix) users::fill_key_prefix(pool, *key->id, token.substr(0, users::kApiKeyPrefixLength));

  principal.kind = Principal::Kind::ApiKey;
  principal.user_id = *key->user_id;
  principal.api_key_id = *key->id;
  principal.key_company = *key->company_id;

  if (principal.key_company.empty()) {
    keep_access(principal, key->access, company);
    if (gate_forbids_read_only(pool, request, principal)) return Outcome::Forbidden;
    return check_company(request, principal);
  }
  // A bound key serves its own company only, wherever the request names one, and only while its
  // user still reaches that company: removing the user from it ends the key's access too.
  auto named = named_company(request.query);
  if (named && *named != principal.key_company) return Outcome::Forbidden;
  if (!key->access.reaches_company) return Outcome::Forbidden;
  keep_access(principal, key->access, principal.key_company);
  if (read_only_forbids(pool, request, principal, principal.key_company)) return Outcome::Forbidden;
  return Outcome::Admit;
}

// The session alone: an unexpired, verified session of an active user, with the user's access to
// `company`.
Outcome find_session(const AppState& state, std::string_view session_id, std::optional<std::string_view> company,
                     Principal& principal) {
  std::string digest = users::session_digest(session_id);
  auto row = users::find_session_for_gate(state.pool.pool(), digest, company);
  if (!row) return Outcome::Failed;
  if (!*row) return Outcome::Unauthorized;
  const users::SessionRow& session = **row;
  if (!session.user_id || !session.expires_at || !session.active) return Outcome::Unauthorized;
  if (*session.expires_at < clock::now_rfc3339()) return Outcome::Unauthorized;
  if (*session.active == 0) return Outcome::Unauthorized;
  if (session.verified && *session.verified == 0) return Outcome::Unauthorized;  // unreadable counts as verified

  principal.kind = Principal::Kind::Session;
  principal.user_id = *session.user_id;
  principal.session_digest = std::move(digest);
  keep_access(principal, session.access, company);
  return Outcome::Admit;
}

Outcome admit_session(const AppState& state, http::Request& request, std::string_view session_id,
                      Principal& principal) {
  Outcome found = find_session(state, session_id, judged_company(request), principal);
  if (found != Outcome::Admit) return found;
  if (gate_forbids_read_only(state.pool.pool(), request, principal)) return Outcome::Forbidden;
  if (*principal.installation_admin) return Outcome::Admit;
  return check_company(request, principal);
}

}  // namespace

Result<void> admit_session_on_public_path(const AppState& state, http::Request& request) {
  if (principal_of(request).has_user()) return {};
  if (bearer_token(request)) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  auto session_id = readable_header(request, "x-session-id");
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  Principal principal = principal_of(request);
  switch (find_session(state, *session_id, std::nullopt, principal)) {
    case Outcome::Admit: break;
    case Outcome::Failed: return fail(DomainError::storage("the session lookup failed"));
    default: return fail(DomainError::auth_failed("error.auth.invalid_session"));
  }
  request.extensions.insert(std::move(principal));
  return {};
}

bool is_public_api_path(std::string_view path) {
  return std::any_of(kPublicPaths.begin(), kPublicPaths.end(), [&](const PublicPath& entry) {
    return entry.prefix ? path.starts_with(entry.path) : path == entry.path;
  });
}

http::Response authenticate_request(const AppState& state, http::Request& request, const Next& next) {
  Principal principal;
  principal.address = client_address(request, *state.trusted_proxies);
  const std::string_view path = request.path;
  if (!path.starts_with(kApiPrefix) || is_public_api_path(path)) {
    request.extensions.insert(std::move(principal));
    return next(request);
  }

  Outcome outcome = Outcome::Unauthorized;
  if (auto token = bearer_token(request)) {
    outcome = admit_api_key(state, request, *token, principal);
  } else if (auto session_id = readable_header(request, "x-session-id")) {
    outcome = admit_session(state, request, *session_id, principal);
  }
  if (outcome != Outcome::Admit) return refusal(outcome);
  request.extensions.insert(std::move(principal));
  return next(request);
}

}  // namespace mendavor::api
