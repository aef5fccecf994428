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

// Counts the attempt under `key` on the login limiter; over the limit the attempt is logged and
// audited under `what` (`entity_type`) and refused.
Result<void> count_login_attempt(RequestContext& ctx, const std::string& key, std::string_view what,
                                 std::string_view who) {
  if (!ctx.state().login_limiter->check_and_record(key)) return {};
  log::at(log::Level::warn, kLogTarget, "Login rate-limited for {} {}", what == "ip" ? "IP" : "user", who);
  insert_audit_log(ctx.pool(), "system", "login_blocked", what, who, "rate limited");
  return fail(DomainError::rate_limited("error.auth.rate_limited"));
}

// A good login forgets the limiter's counts of the address and the user name.
void forget_attempts(RequestContext& ctx, const std::string& address, std::string_view username) {
  ctx.state().login_limiter->reset_rate_limit(address);
  ctx.state().login_limiter->reset_rate_limit("user:" + std::string(username));
}

}  // namespace

// POST /login. The limiter counts every attempt per client address and per user name in one step
// with its check, and forgets both keys at a good password (sign_in/login.h has the rest).
Reply password_login(RequestContext& ctx) {
  auto body = TRY(ctx.body<LoginRequest>());
  const std::string address = client_address(ctx);
  TRY(count_login_attempt(ctx, address, "ip", address));
  TRY(count_login_attempt(ctx, "user:" + body.username, "user", body.username));
  sign_in::LoginAnswer answer = TRY(sign_in::password_login(ctx.pool(), body.username, body.password, address));
  forget_attempts(ctx, address, body.username);
  return json_response(answer);
}

// POST /auto-login: in single-user mode, a verified session of the first active administrator,
// for a local caller only.
Reply auto_login(RequestContext& ctx) {
  if (!ctx.state().single_user) return fail(DomainError::auth_failed("error.auth.single_user_disabled"));
  TRY(require_local_caller(ctx));
  const std::string address = client_address(ctx);
  sign_in::LoginAnswer answer = TRY(sign_in::single_user_login(ctx.pool(), address));
  forget_attempts(ctx, address, answer.user->username);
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
