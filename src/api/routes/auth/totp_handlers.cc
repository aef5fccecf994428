// Two-factor authentication: enrolment, its confirmation, the login step and switching it off.
//
// The secrets are stored sealed with the master key (bound to the user's row, so a sealed secret
// copied to another user does not open). A new enrolment goes to `totp_pending_secret`; the
// secret in force stays in force until a code of the new one is confirmed. Every accepted code
// stores its time step in `totp_last_step`, and older or equal steps are refused, so a code
// works once. Wrong codes at the login step count with the password failures towards the lock.
#include <string>

#include "api/authenticate.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "core/clock.h"
#include "core/log.h"
#include "crypto/aead.h"
#include "crypto/password.h"
#include "json/writer.h"
#include "secrets/secrets.h"
#include "storage/audit_log.h"
#include "totp/enrolment.h"
#include "totp/totp.h"
#include "users/credential_store.h"
#include "users/login_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kAuditCompany = "system";

// The associated data of a user's sealed secret.
std::string secret_binding(std::string_view user_id) {
  return "users.totp_secret:" + std::string(user_id);
}

Result<std::string> seal_secret(const RequestContext& ctx, std::string_view user_id, std::string_view secret) {
  const secrets::MasterKey* key = TRY(ctx.master_key());
  return secrets::seal_setting_value(*key, secret_binding(user_id), secret);
}

// The base32 text of a stored secret. Secrets stored before sealing existed are plain text and
// are read as they are (and sealed at their next successful use).
Result<std::string> open_secret(const RequestContext& ctx, std::string_view user_id, std::string_view stored) {
  const secrets::MasterKey* key = TRY(ctx.master_key());
  return secrets::open_setting_value(*key, secret_binding(user_id), stored);
}

// The stored form to keep for a secret that just proved itself: sealed as it is, or sealed now.
Result<std::string> sealed_form(const RequestContext& ctx, std::string_view user_id, std::string_view stored,
                                std::string_view secret) {
  if (secrets::is_sealed_setting(stored)) return std::string(stored);
  return seal_secret(ctx, user_id, secret);
}

// verify_totp_code with the opened secret wiped afterwards.
Result<std::optional<std::int64_t>> check_code(std::string secret, std::string_view code,
                                               std::optional<std::int64_t> last_step) {
  auto step = totp::verify_totp_code(secret, code, last_step);
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()));
  return step;
}

http::Response status_message(std::string_view message) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("message");
  w.string(message);
  w.end_object();
  return json_text_response(std::move(w).take());
}

DomainError invalid_totp() {
  return DomainError::auth_failed("error.auth.invalid_totp");
}

}  // namespace

// POST /totp/setup: a new secret for the session's user, pending until confirmed. Any body is
// ignored.
Reply totp_setup(RequestContext& ctx) {
  SessionUser user = TRY(require_session_user(ctx));
  totp::TotpEnrolment enrolment = TRY(totp::new_totp_enrolment(user.username));
  const std::string sealed = TRY(seal_secret(ctx, user.user_id, enrolment.secret));
  TRY(ctx.pool().execute("UPDATE users SET totp_pending_secret = ?2 WHERE id = ?1", {user.user_id, sealed}));
  insert_audit_log(ctx.pool(), kAuditCompany, "totp_setup_started", "user", user.user_id);

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("secret");
  w.string(enrolment.secret);
  w.key("qr_uri");
  w.string(enrolment.qr_uri);
  w.key("qr_image");
  w.string(enrolment.qr_image);
  w.key("message");
  w.string("Scan the QR code with your authenticator app and enter the code to activate 2FA.");
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /totp/verify: a code of the pending secret puts it in force and switches 2FA on; without a
// pending secret, a code of the secret in force confirms it.
Reply totp_verify(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpVerifyBody>());
  SessionUser user = TRY(require_session_user(ctx));
  storage::Pool& pool = ctx.pool();
  storage::Row row = TRY(pool.fetch_one(
      "SELECT totp_secret, totp_pending_secret, totp_last_step FROM users WHERE id = ?1", {user.user_id}));
  const auto pending = row.lenient_text("totp_pending_secret");
  const auto in_force = row.lenient_text("totp_secret");
  if (!pending && !in_force) return fail(DomainError::validation("error.auth.totp_not_configured"));
  const std::string& stored = pending ? *pending : *in_force;

  std::string secret = TRY(open_secret(ctx, user.user_id, stored));
  // A new secret has no used step yet; the secret in force keeps its own.
  auto last_step = pending ? std::nullopt : row.lenient_int64("totp_last_step");
  const std::string sealed = TRY(sealed_form(ctx, user.user_id, stored, secret));
  auto step = TRY(check_code(std::move(secret), body.code, last_step));
  if (!step) return fail(invalid_totp());

  // The guards make a code that raced another request (or a secret replaced meanwhile) count
  // as not given.
  auto changed = TRY(
      pool.execute(pending ? "UPDATE users SET totp_secret = ?2, totp_pending_secret = NULL, totp_enabled = 1, "
                             "totp_last_step = ?3 WHERE id = ?1 AND totp_pending_secret = ?4"
                           : "UPDATE users SET totp_secret = ?2, totp_enabled = 1, totp_last_step = ?3 WHERE id = ?1 "
                             "AND totp_secret = ?4 AND (totp_last_step IS NULL OR totp_last_step < ?3)",
                   {user.user_id, sealed, *step, stored}));
  if (changed == 0) return fail(invalid_totp());
  insert_audit_log(pool, kAuditCompany, "totp_enabled", "user", user.user_id);
  return status_message("Two-factor authentication has been activated.");
}

// POST /totp/login: completes the session a password login left unverified. Attempts are limited
// per session id; wrong codes count towards the account lock, and a lock refuses the step.
Reply totp_login(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpLoginBody>());
  if (ctx.state().login_limiter->check_and_record("totp:" + body.session_id)) {
    return fail(DomainError::rate_limited("error.auth.rate_limited"));
  }
  storage::Pool& pool = ctx.pool();
  const std::string digest = users::session_digest(body.session_id);
  auto row = TRY(pool.fetch_optional(
      "SELECT s.user_id, s.expires_at, s.verified, u.username, u.display_name, u.active, u.locked_until, "
      "u.totp_secret, u.totp_last_step FROM sessions s JOIN users u ON s.user_id = u.id WHERE s.id = ?1",
      {digest}));
  if (!row) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  const std::string now = clock::now_rfc3339();
  if (row->lenient_text("expires_at").value_or("") < now) {
    return fail(DomainError::auth_failed("error.auth.session_expired"));
  }
  if (row->lenient_int64("verified") != std::optional<std::int64_t>(0)) {
    return fail(DomainError::validation("error.auth.session_already_verified"));
  }
  const std::string user_id = TRY(row->text("user_id"));
  const std::string username = row->lenient_text("username").value_or("");
  if (row->lenient_int64("active").value_or(0) == 0) {
    return fail(DomainError::auth_failed("error.auth.account_deactivated"));
  }
  if (users::is_locked(row->lenient_text("locked_until"), now)) {
    log::at(log::Level::warn, kLogTarget, "Login attempt for locked account {} from {}", username, client_address(ctx));
    insert_audit_log(pool, kAuditCompany, "login_blocked", "user", user_id, "account locked");
    return fail(DomainError::auth_failed("error.auth.rate_limited"));
  }
  const auto stored = row->lenient_text("totp_secret");
  if (!stored) return fail(DomainError::internal("TOTP secret not found"));

  std::string secret = TRY(open_secret(ctx, user_id, *stored));
  const std::string sealed = TRY(sealed_form(ctx, user_id, *stored, secret));
  auto step = TRY(check_code(std::move(secret), body.code, row->lenient_int64("totp_last_step")));
  if (!step) {
    (void)users::record_failure(pool, user_id, username);
    insert_audit_log(pool, kAuditCompany, "totp_login_failed", "user", user_id, "invalid code");
    return fail(invalid_totp());
  }

  {
    // The step, the end of the failure count and the session's verification land together.
    auto tx = TRY(pool.begin_immediate());
    auto used = TRY(tx.execute(
        "UPDATE users SET totp_last_step = ?2, totp_secret = ?3, failed_login_attempts = 0, locked_until = NULL "
        "WHERE id = ?1 AND totp_secret = ?4 AND (totp_last_step IS NULL OR totp_last_step < ?2)",
        {user_id, *step, sealed, *stored}));
    if (used == 0) return fail(invalid_totp());
    auto verified = TRY(tx.execute("UPDATE sessions SET verified = 1 WHERE id = ?1 AND verified = 0", {digest}));
    if (verified == 0) return fail(DomainError::validation("error.auth.session_already_verified"));
    TRY(tx.commit());
  }

  LoginAnswerUser answer;
  answer.id = user_id;
  answer.username = username;
  answer.display_name = row->lenient_text("display_name").value_or("");
  answer.companies = TRY(users::user_company_ids(pool, user_id));
  answer.groups = users::user_group_names(pool, user_id);
  insert_audit_log(pool, kAuditCompany, "login_2fa_verified", "user", user_id, username);
  return login_ok_response(body.session_id, answer);
}

// POST /totp/disable: the current password switches 2FA off and forgets every secret. A wrong
// password counts towards the account lock, and a lock refuses the change before the password is
// looked at, so a stolen session cannot be used to guess the password.
Reply totp_disable(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpDisableBody>());
  SessionUser session = TRY(require_session_user(ctx));
  storage::Pool& pool = ctx.pool();
  auto user = TRY(users::find_user_by_id(pool, session.user_id));
  if (!user) return fail(DomainError::storage("no rows returned by a query that expected to return at least one row"));
  if (users::is_locked(user->locked_until, clock::now_rfc3339())) {
    return fail(DomainError::auth_failed("error.auth.rate_limited"));
  }
  if (!TRY(crypto::check_password(body.password, user->password_hash))) {
    (void)users::record_failure(pool, user->id, user->username);
    return fail(DomainError::auth_failed("error.auth.wrong_password"));
  }
  TRY(pool.execute(
      "UPDATE users SET totp_enabled = 0, totp_secret = NULL, totp_pending_secret = NULL, totp_last_step = NULL "
      "WHERE id = ?1",
      {user->id}));
  insert_audit_log(pool, kAuditCompany, "totp_disabled", "user", user->id);
  return status_message("Two-factor authentication has been disabled.");
}

}  // namespace mendavor::api::auth
