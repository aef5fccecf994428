// Two-factor authentication's steps over the users room's stored secrets.
#include "sign_in/second_factor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "crypto/aead.h"
#include "crypto/password.h"
#include "secrets/secrets.h"
#include "storage/audit_log.h"
#include "totp/totp.h"
#include "users/credential_store.h"
#include "users/login_store.h"
#include "users/totp_store.h"

namespace mendavor::sign_in {
namespace {

constexpr std::string_view kAuditCompany = "system";
constexpr std::string_view kLogTarget = "mendavor_api::routes::auth";

// The associated data of a user's sealed secret.
std::string secret_binding(std::string_view user_id) {
  return "users.totp_secret:" + std::string(user_id);
}

// The base32 text of a stored secret. Secrets stored before sealing existed are plain text and
// are read as they are (and sealed at their next successful use).
Result<std::string> open_secret(const secrets::MasterKey& key, std::string_view user_id, std::string_view stored) {
  return secrets::open_setting_value(key, secret_binding(user_id), stored);
}

// The stored form to keep for a secret that just proved itself: sealed as it is, or sealed now.
Result<std::string> sealed_form(const secrets::MasterKey& key, std::string_view user_id, std::string_view stored,
                                std::string_view secret) {
  if (secrets::is_sealed_setting(stored)) return std::string(stored);
  return secrets::seal_setting_value(key, secret_binding(user_id), secret);
}

// verify_totp_code with the opened secret wiped afterwards.
Result<std::optional<std::int64_t>> check_code(std::string secret, std::string_view code,
                                               std::optional<std::int64_t> last_step) {
  auto step = totp::verify_totp_code(secret, code, last_step);
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()));
  return step;
}

DomainError invalid_totp() {
  return DomainError::auth_failed("error.auth.invalid_totp");
}

// The login step's checks of the pending session, before its code is looked at.
Result<void> check_pending_session(storage::Pool& pool, const users::TotpLoginSession& row, std::string_view address) {
  const std::string now = clock::now_rfc3339();
  if (row.expires_at.value_or("") < now) return fail(DomainError::auth_failed("error.auth.session_expired"));
  if (row.verified != std::optional<std::int64_t>(0)) {
    return fail(DomainError::validation("error.auth.session_already_verified"));
  }
  if (row.active.value_or(0) == 0) return fail(DomainError::auth_failed("error.auth.account_deactivated"));
  if (users::is_locked(row.locked_until, now)) {
    log::at(log::Level::warn, kLogTarget, "Login attempt for locked account {} from {}", row.username.value_or(""),
            address);
    insert_audit_log(pool, kAuditCompany, "login_blocked", "user", row.user_id, "account locked");
    return fail(DomainError::auth_failed("error.auth.rate_limited"));
  }
  if (!row.totp_secret) return fail(DomainError::internal("TOTP secret not found"));
  return {};
}

}  // namespace

Result<totp::TotpEnrolment> start_totp_enrolment(storage::Pool& pool, const secrets::MasterKey& key,
                                                 const SessionUser& user) {
  totp::TotpEnrolment enrolment = TRY(totp::new_totp_enrolment(user.username));
  const std::string sealed = TRY(secrets::seal_setting_value(key, secret_binding(user.user_id), enrolment.secret));
  TRY(users::store_pending_totp_secret(pool, user.user_id, sealed));
  insert_audit_log(pool, kAuditCompany, "totp_setup_started", "user", user.user_id);
  return enrolment;
}

Result<void> confirm_totp(storage::Pool& pool, const secrets::MasterKey& key, const SessionUser& user,
                          std::string_view code) {
  const users::TotpSecrets secrets = TRY(users::load_totp_secrets(pool, user.user_id));
  const auto& pending = secrets.pending;
  if (!pending && !secrets.in_force) return fail(DomainError::validation("error.auth.totp_not_configured"));
  const std::string& stored = pending ? *pending : *secrets.in_force;

  std::string secret = TRY(open_secret(key, user.user_id, stored));
  // A new secret has no used step yet; the secret in force keeps its own.
  auto last_step = pending ? std::nullopt : secrets.last_step;
  const std::string sealed = TRY(sealed_form(key, user.user_id, stored, secret));
  auto step = TRY(check_code(std::move(secret), code, last_step));
  if (!step) return fail(invalid_totp());

  // The guards make a code that raced another request (or a secret replaced meanwhile) count
  // as not given.
  const bool changed = TRY(users::confirm_totp_secret(pool, user.user_id, sealed, *step, stored, pending.has_value()));
  if (!changed) return fail(invalid_totp());
  insert_audit_log(pool, kAuditCompany, "totp_enabled", "user", user.user_id);
  return {};
}

Result<LoginAnswer> totp_login(storage::Pool& pool, const secrets::MasterKey& key, std::string_view session_id,
                               std::string_view code, std::string_view address) {
  const std::string digest = users::session_digest(session_id);
  auto row = TRY(users::find_totp_login_session(pool, digest));
  if (!row) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  TRY(check_pending_session(pool, *row, address));
  const std::string& user_id = row->user_id;
  const std::string username = row->username.value_or("");
  const std::string& stored = *row->totp_secret;

  std::string secret = TRY(open_secret(key, user_id, stored));
  const std::string sealed = TRY(sealed_form(key, user_id, stored, secret));
  auto step = TRY(check_code(std::move(secret), code, row->totp_last_step));
  if (!step) {
    (void)users::record_failure(pool, user_id, username);
    insert_audit_log(pool, kAuditCompany, "totp_login_failed", "user", user_id, "invalid code");
    return fail(invalid_totp());
  }

  switch (TRY(users::complete_totp_login(pool, user_id, digest, *step, sealed, stored))) {
    case users::TotpLoginOutcome::Verified: break;
    case users::TotpLoginOutcome::CodeUsed: return fail(invalid_totp());
    case users::TotpLoginOutcome::AlreadyVerified:
      return fail(DomainError::validation("error.auth.session_already_verified"));
  }
  SignedInUser user = TRY(signed_in_user(pool, user_id, username, row->display_name.value_or("")));
  insert_audit_log(pool, kAuditCompany, "login_2fa_verified", "user", user_id, username);
  return LoginAnswer{"ok", std::string(session_id), "", std::move(user)};
}

Result<void> disable_totp(storage::Pool& pool, std::string_view user_id, std::string_view password) {
  auto user = TRY(users::find_user_by_id(pool, user_id));
  if (!user) return fail(DomainError::storage("no rows returned by a query that expected to return at least one row"));
  if (users::is_locked(user->locked_until, clock::now_rfc3339())) {
    return fail(DomainError::auth_failed("error.auth.rate_limited"));
  }
  if (!TRY(crypto::check_password(password, user->password_hash))) {
    (void)users::record_failure(pool, user->id, user->username);
    return fail(DomainError::auth_failed("error.auth.wrong_password"));
  }
  TRY(users::disable_totp(pool, user->id));
  insert_audit_log(pool, kAuditCompany, "totp_disabled", "user", user->id);
  return {};
}

}  // namespace mendavor::sign_in
