// The account's own password and locale, and the password reset by mailed code.
#include "sign_in/self_service.h"

#include <chrono>

#include "core/clock.h"
#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "sign_in/account_mail.h"
#include "storage/audit_log.h"
#include "users/login_store.h"
#include "users/self_service_store.h"

namespace mendavor::sign_in {
namespace {

constexpr std::size_t kMaxLocaleBytes = 32;
constexpr std::string_view kResetSubject = "Mendavor - Password Reset";
constexpr auto kCodeLifetime = std::chrono::hours(1);

Result<void> check_new_password(std::string_view password) {
  if (password.size() < kMinPasswordBytes) return fail(DomainError::validation("error.auth.password_min_length"));
  return {};
}

// Two version-4 UUIDs joined by a hyphen: 73 characters.
Result<std::string> new_reset_code() {
  std::string first = TRY(crypto::new_uuid_v4());
  std::string second = TRY(crypto::new_uuid_v4());
  return first + "-" + second;
}

std::string reset_mail_body(std::string_view username, std::string_view code) {
  std::string body = "Dear " + std::string(username) + ",\n\n";
  body += "A password reset was requested for your account.\n\n";
  body += "Use the following code to reset your password:\n\n";
  body += std::string(code) + "\n\n";
  body += "This code is valid for 1 hour.\n\n";
  body += "If you did not request this, you can ignore this message.\n\n";
  body += "Kind regards,\nMendavor";
  return body;
}

}  // namespace

Result<void> change_own_password(storage::Pool& pool, std::string_view user_id, std::string_view current,
                                 std::string_view new_password, std::string_view kept_session) {
  TRY(check_new_password(new_password));
  const std::string stored = TRY(users::stored_password_hash(pool, user_id));
  if (!TRY(crypto::check_password(current, stored))) {
    insert_audit_log(pool, "system", "change_own_password_failed", "user", user_id, "wrong current password");
    return fail(DomainError::auth_failed("error.auth.wrong_password"));
  }
  TRY(users::replace_password(pool, user_id, TRY(crypto::hash_password(new_password)), kept_session));
  insert_audit_log(pool, "system", "change_own_password", "user", user_id);
  return {};
}

Result<std::string> change_own_locale(storage::Pool& pool, const std::optional<std::string>& session_id,
                                      std::string_view locale_sent) {
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto user_id = TRY(users::session_row_user(pool, *session_id));
  if (!user_id) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  const std::string_view locale = trim_white_space(locale_sent);
  if (locale.empty() || locale.size() > kMaxLocaleBytes) {
    return fail(DomainError::validation("error.auth.invalid_locale"));
  }
  TRY(users::store_locale(pool, *user_id, locale));
  insert_audit_log(pool, "system", "change_own_locale", "user", *user_id, locale);
  return std::string(locale);
}

Result<void> request_password_reset(storage::Pool& pool, const secrets::MasterKey& key, std::string_view email_sent) {
  const std::string email = lower_case_unicode(trim_white_space(email_sent));
  if (email.empty()) return {};
  auto account = TRY(users::find_reset_account(pool, email));
  if (!account) {
    log::debug("Password reset requested for unknown email: {}", email);
    return {};
  }
  const std::string code = TRY(new_reset_code());
  const std::string expires_at = clock::to_rfc3339(clock::now() + kCodeLifetime);
  TRY(users::store_reset_code(pool, account->id, crypto::sha256_hex(code), expires_at));
  auto sent = send_account_mail(pool, key, email, kResetSubject, reset_mail_body(account->username, code));
  if (!sent) log::warn("Failed to send password reset email to {}: {}", email, sent.error());
  insert_audit_log(pool, "system", "password_reset_requested", "user", account->id, email);
  return {};
}

Result<void> reset_password_with_code(storage::Pool& pool, std::string_view code_sent, std::string_view new_password) {
  TRY(check_new_password(new_password));
  const std::string digest = crypto::sha256_hex(code_sent);
  auto code = TRY(users::find_reset_code(pool, digest));
  if (!code) return fail(DomainError::auth_failed("error.auth.invalid_reset_code"));
  if (code->used) return fail(DomainError::auth_failed("error.auth.reset_code_used"));
  if (code->expires_at < clock::now_rfc3339()) return fail(DomainError::auth_failed("error.auth.invalid_reset_code"));
  TRY(users::complete_reset(pool, digest, code->user_id, TRY(crypto::hash_password(new_password))));
  insert_audit_log(pool, "system", "password_reset_completed", "user", code->user_id);
  return {};
}

}  // namespace mendavor::sign_in
