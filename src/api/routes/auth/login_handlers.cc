// Password login, single-user auto-login, the session answer and logout.
#include <string>

#include "api/authenticate.h"
#include "api/request_headers.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "core/log.h"
#include "sign_in/login.h"
#include "storage/audit_log.h"
#include "users/credential_store.h"

namespace mendavor::api::auth {
namespace {

// The login limiter's key of a user name tried from a client address (an address holds no blank,
// so no two pairs share a key).
std::string name_at_address(std::string_view address, std::string_view username) {
  return "login:" + std::string(address) + " " + std::string(username);
}

// Counts the attempt under `key` on `limiter`; over the limit the attempt is logged and audited
// under `what` (`entity_type`) and refused with the wait until one more is allowed.
Result<void> count_login_attempt(RequestContext& ctx, RateLimiter& limiter, const std::string& key,
                                 std::string_view what, std::string_view who) {
  auto counted = count_or_refuse(limiter, key, "error.auth.rate_limited");
  if (counted) return {};
  log::at(log::Level::warn, kLogTarget, "Login rate-limited for {} {}", what == "ip" ? "IP" : "user", who);
  insert_audit_log(ctx.pool(), "system", "login_blocked", what, who, "rate limited");
  return counted;
}

}  // namespace

// POST /login. Both counts are taken in advance, in one step with their checks, so that parallel
// guesses cannot pass a check together: the user name from this address (kLoginFailuresPerName),
// then the address over every name (kLoginFailuresPerAddress). A good password takes both back,
// so only failed logins count: one user's lockout is that user's alone at that address, and
// wrong passwords from elsewhere never stop the owner (sign_in/login.h has the rest).
Reply password_login(RequestContext& ctx) {
  auto body = TRY(ctx.body<LoginRequest>());
  const std::string address = client_address(ctx);
  const std::string pair = name_at_address(address, body.username);
  RateLimiter& names = *ctx.state().login_limiter;
  RateLimiter& addresses = *ctx.state().login_address_limiter;
  TRY(count_login_attempt(ctx, names, pair, "user", body.username));
  if (auto counted = count_login_attempt(ctx, addresses, address, "ip", address); !counted) {
    names.release_attempt(pair);
    return fail(std::move(counted.error()));
  }
  sign_in::LoginAnswer answer = TRY(sign_in::password_login(ctx.pool(), body.username, body.password, address));
  names.reset_rate_limit(pair);
  addresses.release_attempt(address);
  return json_response(answer);
}

// POST /auto-login: in single-user mode, a verified session of the first active administrator,
// for a local caller only.
Reply auto_login(RequestContext& ctx) {
  if (!ctx.state().single_user) return fail(DomainError::auth_failed("error.auth.single_user_disabled"));
  TRY(require_local_caller(ctx));
  const std::string address = client_address(ctx);
  sign_in::LoginAnswer answer = TRY(sign_in::single_user_login(ctx.pool(), address));
  ctx.state().login_limiter->reset_rate_limit(name_at_address(address, answer.user->username));
  return json_response(answer);
}

// GET /me and GET /check.
Reply me(RequestContext& ctx) {
  return json_response(TRY(sign_in::session_info(ctx.pool(), session_id_from_headers(ctx.request()))));
}

// POST /logout: ends the one session the request names; always {"status":"ok"}.
Reply logout(RequestContext& ctx) {
  if (auto session_id = session_id_from_headers(ctx.request())) {
    (void)users::delete_session(ctx.pool(), users::session_digest(*session_id));
  }
  return object_response({{"status", "ok"}});
}

}  // namespace mendavor::api::auth
