// Password login, single-user auto-login, the session answer and logout.
#include <string>

#include "api/authenticate.h"
#include "api/request_headers.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "core/clock.h"
#include "core/log.h"
#include "crypto/password.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/credential_store.h"
#include "users/login_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kAuditCompany = "system";

DomainError invalid_credentials() {
  return DomainError::auth_failed("error.auth.invalid_credentials");
}

// An unknown user name costs the same Argon2 check as a wrong password, so the answer time does
// not tell which names exist.
void spend_password_check(std::string_view password) {
  static const std::string kDecoy = crypto::hash_password("decoy password of no account").value_or("");
  if (!kDecoy.empty()) (void)crypto::verify_password(password, kDecoy);
}

std::string who_from(std::string_view username, std::string_view address) {
  return std::string(username) + ", ip=" + std::string(address);
}

}  // namespace

// POST /login. The limiter counts every attempt per client address and per user name in one step
// with its check, and forgets both keys at a good password. Whether an account is locked or
// deactivated is only told to a caller who gave its password; to everyone else such an account
// answers like a wrong password.
Reply password_login(RequestContext& ctx) {
  auto body = TRY(ctx.body<LoginRequest>());
  storage::Pool& pool = ctx.pool();
  RateLimiter& limiter = *ctx.state().login_limiter;
  const std::string address = client_address(ctx);
  const std::string user_key = "user:" + body.username;

  if (limiter.check_and_record(address)) {
    log::at(log::Level::warn, kLogTarget, "Login rate-limited for IP {}", address);
    insert_audit_log(pool, kAuditCompany, "login_blocked", "ip", address, "rate limited");
    return fail(DomainError::rate_limited("error.auth.rate_limited"));
  }
  if (limiter.check_and_record(user_key)) {
    log::at(log::Level::warn, kLogTarget, "Login rate-limited for user {}", body.username);
    insert_audit_log(pool, kAuditCompany, "login_blocked", "user", body.username, "rate limited");
    return fail(DomainError::rate_limited("error.auth.rate_limited"));
  }

  auto user = TRY(users::find_user_by_name(pool, body.username));
  if (!user) {
    spend_password_check(body.password);
    insert_audit_log(pool, kAuditCompany, "login_failed", "user", body.username, "unknown user, ip=" + address);
    return fail(invalid_credentials());
  }

  const bool locked = users::is_locked(user->locked_until, clock::now_rfc3339());
  const bool matches = TRY(crypto::check_password(body.password, user->password_hash));
  if (locked) {
    log::at(log::Level::warn, kLogTarget, "Login attempt for locked account {} from {}", body.username, address);
    insert_audit_log(pool, kAuditCompany, "login_blocked", "user", user->id, "account locked");
    // The lock runs its course untouched; only the owner of the password learns of it.
    return fail(matches ? DomainError::auth_failed("error.auth.rate_limited") : invalid_credentials());
  }
  if (!matches) {
    auto counted = users::record_failure(pool, user->id, body.username);
    std::int64_t attempt = counted ? counted->count : 0;
    insert_audit_log(pool, kAuditCompany, "login_failed", "user", user->id,
                     "wrong password, ip=" + address + ", attempt=" + std::to_string(attempt));
    return fail(invalid_credentials());
  }
  if (!user->active) return fail(DomainError::auth_failed("error.auth.account_deactivated"));

  limiter.reset_rate_limit(address);
  limiter.reset_rate_limit(user_key);
  // With a second factor pending, the failures (of codes too) keep counting until it is given.
  if (!user->totp_enabled) users::clear_failures(pool, user->id);
  const std::string session_id = TRY(open_session(pool, user->id, !user->totp_enabled));

  if (user->totp_enabled) {
    insert_audit_log(pool, kAuditCompany, "login_2fa_pending", "user", user->id, who_from(body.username, address));
    json::Writer w;
    w.begin_object();
    w.key("status");
    w.string("requires_2fa");
    w.key("session_id");
    w.string(session_id);
    w.key("message");
    w.string("TOTP verification required");
    w.end_object();
    return json_text_response(std::move(w).take());
  }

  LoginAnswerUser answer{user->id,    user->username, user->display_name, {}, TRY(users::user_company_ids(pool, user->id)),
                         user->locale};
  answer.groups = users::user_group_names(pool, user->id);
  insert_audit_log(pool, kAuditCompany, "login", "user", user->id, who_from(body.username, address));
  return login_ok_response(session_id, answer);
}

// POST /auto-login: in single-user mode, a verified session of the first active administrator,
// for a local caller only.
Reply auto_login(RequestContext& ctx) {
  if (!ctx.state().single_user) return fail(DomainError::auth_failed("error.auth.single_user_disabled"));
  TRY(require_local_caller(ctx));
  storage::Pool& pool = ctx.pool();
  const std::string address = client_address(ctx);

  auto row = TRY(pool.fetch_optional(
      "SELECT u.id, u.username, u.display_name, u.locale, u.totp_enabled FROM users u WHERE u.active = 1 "
      "AND EXISTS (SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
      "AND g.id = ug.group_id WHERE ug.user_id = u.id AND g.name = 'Admin') "
      "ORDER BY u.created_at ASC LIMIT 1"));
  if (!row) return fail(DomainError::auth_failed("error.auth.no_admin_user"));
  if (row->lenient_int64("totp_enabled").value_or(0) != 0) {
    return fail(DomainError::auth_failed("error.auth.single_user_totp_blocked"));
  }
  LoginAnswerUser user;
  user.id = TRY(row->text("id"));
  user.username = TRY(row->text("username"));
  user.display_name = row->lenient_text("display_name").value_or("");
  user.locale = row->lenient_text("locale").value_or(std::string(users::kDefaultLocale));

  RateLimiter& limiter = *ctx.state().login_limiter;
  limiter.reset_rate_limit(address);
  limiter.reset_rate_limit("user:" + user.username);
  users::clear_failures(pool, user.id);
  const std::string session_id = TRY(open_session(pool, user.id, true));
  user.companies = TRY(users::user_company_ids(pool, user.id));
  insert_audit_log(pool, kAuditCompany, "login_single_user", "user", user.id, who_from(user.username, address));
  user.groups = users::user_group_names(pool, user.id);
  return login_ok_response(session_id, user);
}

// GET /me and GET /check.
Reply me(RequestContext& ctx) {
  return json_response(TRY(load_session_info(ctx)));
}

// POST /logout: ends the one session the request names; always {"status":"ok"}.
Reply logout(RequestContext& ctx) {
  if (auto session_id = session_id_from_headers(ctx.request())) {
    (void)users::delete_session(ctx.pool(), users::session_digest(*session_id));
  }
  return json_text_response(R"({"status":"ok"})");
}

}  // namespace mendavor::api::auth
