// The authentication gate every API request passes, and the read-only rule.
//
// For each request the gate decides one of four outcomes: let it through unchecked (a path
// outside "/api/v1/", or a public API path), let it through as the holder of an API key, let it
// through as the user of a login session, or answer at once (nothing logged; the inner layers
// never run): 401 with the JSON error body whose key says what did not check out and the header
// `www-authenticate` naming both ways in (error_response.h), a bare 403 or 500 (status line only),
// or 429 with an error body and `retry-after` when an API key cannot be checked now. An admitted request carries its
// Principal (principal.h) in its extensions; requests let through unchecked carry an anonymous one. Every principal
// carries the client address (client_address.h).
//
//   - A readable `authorization: Bearer <token>` is judged as an API key and only as one: active
//     key of an active user whose Argon2 hash matches, looked up by the token's first 8
//     characters (keys stored before the prefix existed are tried too and get their prefix
//     filled). A token that verified is remembered (key_checks.h) and afterwards costs one lookup
//     of its key row, which must still be active and of an active user. A key bound to a company
//     is refused 403 for a request that names another company in its query (`default` included),
//     and for every request once its user no longer reaches that company (permissions.h); a key
//     bound to none is held to its user's companies. A token that is not remembered is refused
//     429 RateLimited "error.auth.too_many_key_failures" once its client address presented
//     kMaxKeyFailures wrong tokens within kKeyFailureWindowMinutes, and 429 RateLimited
//     "error.auth.key_check_busy" when every Argon2 slot is taken (it is not queued). A token of
//     a key that no longer admits (revoked, or of a deactivated user) is told from a wrong one by
//     its hash: 401 "error.auth.api_key_inactive", remembered like a verified key, and counted
//     against that key, not its address (kMaxKeyFailures, then 429 for that key only).
//   - Otherwise a readable `x-session-id` must name an unexpired (expiry not before now),
//     verified session of an active user. Sessions are stored under the SHA-256 digest of the id
//     handed to the client (session_digest), so a copy of the database holds no usable session.
//     The requested company (the query's `company_id`, else "default") must be reached by the
//     user (permissions.h), except under "/api/v1/auth/" and "/api/v1/companies".
//   - A user read-only in the requested company (read_only_forbids, permissions.h: the bound
//     key's company, else the query's `company_id`, else "default") may not POST, PUT or DELETE:
//     by API key nowhere, by session nowhere outside "/api/v1/auth/". The company a handler acts on
//     is judged again by the same rule when it asks require_company_access (request_context.h).
//   - 401 without credentials ("error.auth.no_credentials") or when they do not check out
//     ("error.auth.invalid_session", "error.auth.session_expired", "error.auth.2fa_required",
//     "error.auth.account_deactivated", "error.auth.invalid_api_key",
//     "error.auth.api_key_inactive"); 500 when the database fails.
//
// Thread-safe; at most kMaxConcurrentKeyChecks Argon2 verifications run at once in the process
// (each takes about 20 MiB), and none waits for a slot, so a stream of new or bad keys neither
// exhausts memory nor holds the handler threads.
#pragma once

#include <string>
#include <string_view>

#include "api/middleware.h"
#include "core/result.h"
#include "http/request.h"
#include "http/response.h"
#include "storage/pool.h"

namespace mendavor::api {

struct AppState;

http::Response authenticate_request(const AppState& state, http::Request& request, const Next& next);

// For a write on a public path that only a signed-in caller may make (the provider save on
// /api/v1/oauth/providers, whose list is public): the gate let the request through anonymous, so
// its session is judged here as the gate judges one (unexpired, verified, of an active user) and
// attached as its Principal; the route then checks its key as on any other path. A request the
// gate already resolved passes unchanged. Failure: AuthFailed "error.auth.no_session" (no
// credentials), "error.auth.invalid_session" (a session that does not check out, or a bearer
// token: API keys never administer), Storage.
Result<void> admit_session_on_public_path(const AppState& state, http::Request& request);

// True for the paths that pass without credentials (login, set-up, password reset, invitations,
// single sign-on, the version, the bank-consent callback).
bool is_public_api_path(std::string_view path);

}  // namespace mendavor::api
