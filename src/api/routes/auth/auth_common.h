// What the login module's handlers share: who is calling from where, the session checks, new
// sessions, the JSON of the login answers and the mails sent about an account.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client_address.h"
#include "api/request_context.h"
#include "core/result.h"
#include "http/request.h"
#include "http/response.h"
#include "json/value.h"

namespace mendavor::api::auth {

inline constexpr std::string_view kLogTarget = "mendavor_api::routes::auth";

// The client's address for limiter keys and audit details: the address the gate vouched for
// (the socket peer, or what a trusted proxy forwarded), never a header the client wrote itself.
// "unknown" when there is none (a request built without the gate).
std::string client_address(const RequestContext& ctx);

// True for a local caller: a loopback peer that is not a configured trusted proxy, whose request
// carries none of the forwarding headers (`x-forwarded-for`, `forwarded`, `x-real-ip`,
// `x-client-ip`, `true-client-ip`, `cf-connecting-ip`, `x-cluster-client-ip`, `client-ip`,
// `x-originating-ip`, `fastly-client-ip`). A
// reverse proxy on the same machine connects from loopback too, and what it passes on is not local
// whatever it forwards, or whether it forwards at all.
bool is_local_caller(const http::Request& request, const TrustedProxies& proxies);

// AccessDenied "error.auth.local_only" unless is_local_caller: the routes that create power
// without credentials (first-run set-up, single-user auto-login) answer local callers only.
Result<void> require_local_caller(const RequestContext& ctx);

// A new session of the user (a random version-4 UUID, stored under its digest) expiring after
// the configured lifetime; the id to hand to the client. Failure: Internal (random source),
// Storage.
Result<std::string> open_session(storage::Pool& pool, std::string_view user_id, bool verified);

// The user of the request's session for the second-factor routes: the session the headers name
// (session_id_from_headers), unexpired, of an active user. Failure: AuthFailed
// "error.auth.no_session", "error.auth.invalid_session" (an API key sent as a bearer value lands
// here too), Storage.
struct SessionUser {
  std::string user_id;
  std::string username;
};
Result<SessionUser> require_session_user(const RequestContext& ctx);

// mail::send_email with the installation's master key: one plain-text mail to `to`. Failure: the
// mailer's error text, or the master key's when the state has none.
std::expected<void, std::string> send_account_mail(const RequestContext& ctx, std::string_view to,
                                                   std::string_view subject, std::string_view body);

// The session answer of /me and /check: {valid, user_id, username, display_name, groups, locale}.
// Failure: AuthFailed "error.auth.no_session", "error.auth.invalid_session",
// "error.auth.session_expired", "error.auth.account_deactivated", "error.auth.2fa_required";
// Storage.
Result<json::Value> load_session_info(const RequestContext& ctx);

// The `user` object of the login answers: id, username, display_name, groups, companies and,
// when given, locale.
struct LoginAnswerUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::vector<std::string> groups;
  std::vector<std::string> companies;
  std::optional<std::string> locale;
};
// {"status":"ok","session_id":...,"user":{...}}
http::Response login_ok_response(std::string_view session_id, const LoginAnswerUser& user);

}  // namespace mendavor::api::auth
