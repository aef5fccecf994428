// The authentication gate: public paths, the API-key road and the session road.
#include "api/authenticate.h"

#include <array>
#include <chrono>
#include <vector>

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

// What the gate decides. A refusal carries the error key of its answer: 401 says which credential
// did not check out, 429 when to try again.
struct Outcome {
  enum class Kind { Admit, Unauthorized, Forbidden, Failed, Limited, Busy };
  Kind kind = Kind::Admit;
  std::string_view key{};
  std::chrono::seconds retry_after{0};

  static Outcome admit() { return {}; }
  static Outcome unauthorized(std::string_view key) { return {Kind::Unauthorized, key}; }
  static Outcome forbidden() { return {Kind::Forbidden}; }
  static Outcome failed() { return {Kind::Failed}; }
  // The client address presented too many wrong tokens, or the key too many tries since it stopped
  // admitting.
  static Outcome limited(std::chrono::seconds wait) { return {Kind::Limited, kTooManyKeyFailures, wait}; }
  // Every Argon2 slot was taken.
  static Outcome busy() { return {Kind::Busy}; }
  bool admitted() const { return kind == Kind::Admit; }

  static constexpr std::string_view kTooManyKeyFailures = "error.auth.too_many_key_failures";
};

constexpr std::string_view kNoCredentials = "error.auth.no_credentials";
constexpr std::string_view kInvalidSession = "error.auth.invalid_session";
constexpr std::string_view kSessionExpired = "error.auth.session_expired";
constexpr std::string_view kSecondFactorPending = "error.auth.2fa_required";
constexpr std::string_view kAccountDeactivated = "error.auth.account_deactivated";
constexpr std::string_view kInvalidApiKey = "error.auth.invalid_api_key";
constexpr std::string_view kInactiveApiKey = "error.auth.api_key_inactive";

http::Response refusal(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Unauthorized: return into_error_response(DomainError::auth_failed(std::string(outcome.key)));
    case Outcome::Kind::Forbidden: return http::Response::empty(403);
    case Outcome::Kind::Limited:
      return into_error_response(DomainError::rate_limited(std::string(outcome.key), outcome.retry_after));
    case Outcome::Kind::Busy: return into_error_response(DomainError::rate_limited("error.auth.key_check_busy"));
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
  if (!company) return Outcome::admit();
  return principal.reached_company == *company ? Outcome::admit() : Outcome::forbidden();
}

// A token of a key that no longer admits (revoked, or of a deactivated user): a failure of that
// key, counted under it rather than under the client address, so that an integration that keeps
// sending its revoked key does not stop the address's other keys.
Outcome inactive_key(const AppState& state, std::string_view key_id) {
  RateLimiter& failures = *state.key_failure_limiter;
  const std::string counted = "inactive-key:" + std::string(key_id);
  if (failures.check_and_record(counted)) return Outcome::limited(failures.retry_after(counted));
  return Outcome::unauthorized(kInactiveApiKey);
}

// The key row a token verified against before, re-read so that a revoked key or an inactive user
// counts at once. Admit with `key` left empty when the token is not remembered (or its row now
// holds another hash): the caller verifies it afresh. A key that stopped admitting stays
// remembered, so that its further tries cost no Argon2 either.
Outcome recall_key(const AppState& state, std::string_view digest, std::optional<std::string_view> company,
                   std::optional<users::KeyCandidate>& key) {
  auto remembered = state.key_checks->recall(digest, clock::now());
  if (!remembered) return Outcome::admit();
  auto row = users::find_active_key(state.pool.pool(), remembered->key_id, company);
  if (!row) return Outcome::failed();
  if (!*row) return inactive_key(state, remembered->key_id);
  if ((*row)->key_hash == remembered->key_hash) {
    key = std::move(*row);
  } else {
    state.key_checks->forget(digest);
  }
  return Outcome::admit();
}

// The first candidate whose Argon2 hash the token matches, tried in the order they come: Admit with
// `matched` set, Busy when no verification slot was free, else Unauthorized.
template <class Candidate>
Outcome first_match(const AppState& state, std::string_view token, std::vector<Candidate>& candidates,
                    Candidate*& matched) {
  for (Candidate& candidate : candidates) {
    if (!candidate.key_hash) continue;
    auto verified = state.key_checks->verify(token, *candidate.key_hash);
    if (!verified) return Outcome::busy();
    if (*verified) {
      matched = &candidate;
      return Outcome::admit();
    }
  }
  return Outcome::unauthorized(kInvalidApiKey);
}

// The active key whose Argon2 hash the token matches.
Outcome verify_key(const AppState& state, std::string_view token, std::optional<std::string_view> company,
                   std::optional<users::KeyCandidate>& key) {
  auto candidates = users::key_candidates(state.pool.pool(), token.substr(0, users::kApiKeyPrefixLength), company);
  if (!candidates) return Outcome::failed();
  users::KeyCandidate* matched = nullptr;
  Outcome outcome = first_match(state, token, *candidates, matched);
  if (matched) key = std::move(*matched);
  return outcome;
}

// The key that no longer admits whose Argon2 hash the token matches, when it matched no active one.
Outcome verify_inactive_key(const AppState& state, std::string_view token,
                            std::optional<KeyChecks::Remembered>& inactive) {
  auto candidates = users::inactive_key_candidates(state.pool.pool(), token.substr(0, users::kApiKeyPrefixLength));
  if (!candidates) return Outcome::failed();
  users::InactiveKey* matched = nullptr;
  Outcome outcome = first_match(state, token, *candidates, matched);
  if (matched) inactive = KeyChecks::Remembered{std::move(matched->id), std::move(*matched->key_hash)};
  return outcome;
}

// The key of the token, with its user's access (`company`: for a key bound to none): from the
// memory of verified tokens, else by Argon2 (which a client address that keeps presenting wrong
// tokens no longer gets). A token of a key that no longer admits is that key's failure, any other
// token that matches nothing one of the address.
Outcome find_key(const AppState& state, std::string_view token, const std::string& address,
                 std::optional<std::string_view> company, std::optional<users::KeyCandidate>& key) {
  std::string digest = KeyChecks::token_digest(token);
  if (Outcome recalled = recall_key(state, digest, company, key); !recalled.admitted() || key) return recalled;
  RateLimiter& failures = *state.key_failure_limiter;
  const std::string failures_key = "key-failures:" + address;
  if (failures.check_rate_limit(failures_key)) return Outcome::limited(failures.retry_after(failures_key));

  Outcome verified = verify_key(state, token, company, key);
  if (verified.admitted()) {
    if (key->id && key->key_hash)
      state.key_checks->remember(std::move(digest), {*key->id, *key->key_hash}, clock::now());
    return verified;
  }
  if (verified.kind != Outcome::Kind::Unauthorized) return verified;
  std::optional<KeyChecks::Remembered> inactive;
  Outcome recognised = verify_inactive_key(state, token, inactive);
  if (!inactive) {
    if (recognised.kind == Outcome::Kind::Unauthorized) failures.record_attempt(failures_key);
    return recognised;
  }
  std::string key_id = inactive->key_id;
  state.key_checks->remember(std::move(digest), std::move(*inactive), clock::now());
  return inactive_key(state, key_id);
}

Outcome admit_api_key(const AppState& state, http::Request& request, std::string_view token, Principal& principal) {
  storage::Pool& pool = state.pool.pool();
  const auto company = judged_company(request);
  std::optional<users::KeyCandidate> key;
  if (Outcome found = find_key(state, token, principal.address, company, key); !found.admitted()) return found;
  if (!key->id || !key->user_id || !key->company_id) return Outcome::unauthorized(kInvalidApiKey);
  if (!key->key_prefix) users::fill_key_prefix(pool, *key->id, token.substr(0, users::kApiKeyPrefixLength));

  principal.kind = Principal::Kind::ApiKey;
  principal.user_id = *key->user_id;
  principal.api_key_id = *key->id;
  principal.key_company = *key->company_id;

  if (principal.key_company.empty()) {
    keep_access(principal, key->access, company);
    if (gate_forbids_read_only(pool, request, principal)) return Outcome::forbidden();
    return check_company(request, principal);
  }
  // A bound key serves its own company only, wherever the request names one, and only while its
  // user still reaches that company: removing the user from it ends the key's access too.
  auto named = named_company(request.query);
  if (named && *named != principal.key_company) return Outcome::forbidden();
  if (!key->access.reaches_company) return Outcome::forbidden();
  keep_access(principal, key->access, principal.key_company);
  if (read_only_forbids(pool, request, principal, principal.key_company)) return Outcome::forbidden();
  return Outcome::admit();
}

// The session alone: an unexpired, verified session of an active user, with the user's access to
// `company`.
Outcome find_session(const AppState& state, std::string_view session_id, std::optional<std::string_view> company,
                     Principal& principal) {
  std::string digest = users::session_digest(session_id);
  auto row = users::find_session_for_gate(state.pool.pool(), digest, company);
  if (!row) return Outcome::failed();
  if (!*row) return Outcome::unauthorized(kInvalidSession);
  const users::SessionRow& session = **row;
  if (!session.user_id || !session.expires_at || !session.active) return Outcome::unauthorized(kInvalidSession);
  if (*session.expires_at < clock::now_rfc3339()) return Outcome::unauthorized(kSessionExpired);
  if (*session.active == 0) return Outcome::unauthorized(kAccountDeactivated);
  // An unreadable `verified` counts as verified.
  if (session.verified && *session.verified == 0) return Outcome::unauthorized(kSecondFactorPending);

  principal.kind = Principal::Kind::Session;
  principal.user_id = *session.user_id;
  principal.session_digest = std::move(digest);
  keep_access(principal, session.access, company);
  return Outcome::admit();
}

Outcome admit_session(const AppState& state, http::Request& request, std::string_view session_id,
                      Principal& principal) {
  Outcome found = find_session(state, session_id, judged_company(request), principal);
  if (!found.admitted()) return found;
  if (gate_forbids_read_only(state.pool.pool(), request, principal)) return Outcome::forbidden();
  if (*principal.installation_admin) return Outcome::admit();
  return check_company(request, principal);
}

}  // namespace

Result<void> admit_session_on_public_path(const AppState& state, http::Request& request) {
  if (principal_of(request).has_user()) return {};
  if (bearer_token(request)) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  auto session_id = readable_header(request, "x-session-id");
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  Principal principal = principal_of(request);
  switch (find_session(state, *session_id, std::nullopt, principal).kind) {
    case Outcome::Kind::Admit: break;
    case Outcome::Kind::Failed: return fail(DomainError::storage("the session lookup failed"));
    default: return fail(DomainError::auth_failed(std::string(kInvalidSession)));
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

  Outcome outcome = Outcome::unauthorized(kNoCredentials);
  if (auto token = bearer_token(request)) {
    outcome = admit_api_key(state, request, *token, principal);
  } else if (auto session_id = readable_header(request, "x-session-id")) {
    outcome = admit_session(state, request, *session_id, principal);
  }
  if (!outcome.admitted()) return refusal(outcome);
  request.extensions.insert(std::move(principal));
  return next(request);
}

}  // namespace mendavor::api
