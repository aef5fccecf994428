// Password login and the single-user auto-login.
#include "sign_in/login.h"

#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "crypto/password.h"
#include "storage/audit_log.h"
#include "users/login_store.h"

namespace mendavor::sign_in {
namespace {

constexpr std::string_view kAuditCompany = "system";
constexpr std::string_view kLogTarget = "mendavor_api::routes::auth";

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

Result<LoginAnswer> password_login(storage::Pool& pool, std::string_view username, std::string_view password,
                                   std::string_view address) {
  auto user = TRY(users::find_user_by_name(pool, username));
  if (!user) {
    spend_password_check(password);
    insert_audit_log(pool, kAuditCompany, "login_failed", "user", username, "unknown user, ip=" + std::string(address));
    return fail(invalid_credentials());
  }

  const bool locked = users::is_locked(user->locked_until, clock::now_rfc3339());
  const bool matches = TRY(crypto::check_password(password, user->password_hash));
  if (locked) {
    log::at(log::Level::warn, kLogTarget, "Login attempt for locked account {} from {}", username, address);
    insert_audit_log(pool, kAuditCompany, "login_blocked", "user", user->id, "account locked");
    // The lock runs its course untouched; only the owner of the password learns of it.
    return fail(matches ? DomainError::auth_failed("error.auth.rate_limited") : invalid_credentials());
  }
  if (!matches) {
    // Not counted on the account: anyone may send wrong passwords for any name, and a lock they
    // could set would lock the owner out. The request's limits (per address and name) slow the
    // guesser instead.
    insert_audit_log(pool, kAuditCompany, "login_failed", "user", user->id,
                     "wrong password, ip=" + std::string(address));
    return fail(invalid_credentials());
  }
  if (!user->active) return fail(DomainError::auth_failed("error.auth.account_deactivated"));

  // With a second factor pending, the failed codes keep counting until one is given.
  if (!user->totp_enabled) users::clear_failures(pool, user->id);
  std::string session_id = TRY(users::open_session(pool, user->id, !user->totp_enabled));

  if (user->totp_enabled) {
    insert_audit_log(pool, kAuditCompany, "login_2fa_pending", "user", user->id, who_from(username, address));
    return LoginAnswer{"requires_2fa", std::move(session_id), "TOTP verification required", std::nullopt};
  }
  SignedInUser answer = TRY(signed_in_user(pool, user->id, user->username, user->display_name, user->locale));
  insert_audit_log(pool, kAuditCompany, "login", "user", user->id, who_from(username, address));
  return LoginAnswer{"ok", std::move(session_id), "", std::move(answer)};
}

Result<LoginAnswer> single_user_login(storage::Pool& pool, std::string_view address) {
  auto admin = TRY(users::find_first_active_admin(pool));
  if (!admin) return fail(DomainError::auth_failed("error.auth.no_admin_user"));
  if (admin->totp_enabled) return fail(DomainError::auth_failed("error.auth.single_user_totp_blocked"));
  users::clear_failures(pool, admin->id);
  std::string session_id = TRY(users::open_session(pool, admin->id, true));
  SignedInUser user = TRY(signed_in_user(pool, admin->id, admin->username, admin->display_name, admin->locale));
  insert_audit_log(pool, kAuditCompany, "login_single_user", "user", user.id, who_from(user.username, address));
  return LoginAnswer{"ok", std::move(session_id), "", std::move(user)};
}

}  // namespace mendavor::sign_in
