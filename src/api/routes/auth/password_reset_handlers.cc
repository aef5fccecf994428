// Password reset by a code sent by e-mail: the request mails a one-time code to the active account
// with the typed address, the reset sets a new password with it. Both are public and counted per
// client address on the login limiter ("forgot:" and "reset:" keys), with the address the gate
// vouches for, so a client cannot pick a fresh count by changing a forwarding header.
//
// The code exists only in the mail: the database keeps its SHA-256 digest, and no answer, log line
// or audit entry carries it. The request answers the same whether or not the address is known.
#include <chrono>
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kRequestMessage =
    "If the email address is known to us, you will receive a password reset link.";
constexpr std::string_view kResetMessage = "Password has been changed successfully. You can now log in.";
constexpr std::string_view kResetSubject = "Mendavor - Password Reset";
constexpr auto kCodeLifetime = std::chrono::hours(1);

http::Response ok_answer(std::string_view message) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.string_member("message", message);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// Counts the attempt under `prefix` and the client address; RateLimited once 5 were counted in
// the last 15 minutes (a refused attempt is not counted).
Result<void> count_attempt(const RequestContext& ctx, std::string_view prefix) {
  if (ctx.state().login_limiter->check_and_record(std::string(prefix) + client_address(ctx))) {
    return fail(DomainError::rate_limited("error.auth.rate_limited"));
  }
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

// Sends the reset mail; a failure is logged and otherwise treated as sent.
void mail_reset_code(const RequestContext& ctx, std::string_view to, std::string_view username, std::string_view code) {
  auto sent = send_account_mail(ctx, to, kResetSubject, reset_mail_body(username, code));
  if (!sent) log::warn("Failed to send password reset email to {}: {}", to, sent.error());
}

}  // namespace

// POST /forgot-password: {"status":"ok","message":...} for every readable request that is not
// over the limit.
Reply forgot_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ForgotPasswordBody>());
  TRY(count_attempt(ctx, "forgot:"));
  const std::string email = lower_case_unicode(trim_white_space(body.email));
  if (email.empty()) return ok_answer(kRequestMessage);
  storage::Pool& pool = ctx.pool();
  auto account = TRY(users::find_reset_account(pool, email));
  if (!account) {
    log::debug("Password reset requested for unknown email: {}", email);
    return ok_answer(kRequestMessage);
  }
  const std::string code = TRY(new_reset_code());
  const std::string expires_at = clock::to_rfc3339(clock::now() + kCodeLifetime);
  TRY(users::store_reset_code(pool, account->id, crypto::sha256_hex(code), expires_at));
  mail_reset_code(ctx, email, account->username, code);
  insert_audit_log(pool, "system", "password_reset_requested", "user", account->id, email);
  return ok_answer(kRequestMessage);
}

// POST /reset-password-token: {"status":"ok","message":...}. The code is taken exactly as sent; a
// short new password is refused before the code is looked at, so the code stays open.
Reply reset_password_with_token(RequestContext& ctx) {
  auto body = TRY(ctx.body<ResetPasswordTokenBody>());
  TRY(count_attempt(ctx, "reset:"));
  if (body.new_password.size() < kMinPasswordBytes) {
    return fail(DomainError::validation("error.auth.password_min_length"));
  }
  const std::string digest = crypto::sha256_hex(body.token);
  storage::Pool& pool = ctx.pool();
  auto code = TRY(users::find_reset_code(pool, digest));
  if (!code) return fail(DomainError::auth_failed("error.auth.invalid_reset_code"));
  if (code->used) return fail(DomainError::auth_failed("error.auth.reset_code_used"));
  if (code->expires_at < clock::now_rfc3339()) return fail(DomainError::auth_failed("error.auth.invalid_reset_code"));
  TRY(users::complete_reset(pool, digest, code->user_id, TRY(crypto::hash_password(body.new_password))));
  insert_audit_log(pool, "system", "password_reset_completed", "user", code->user_id);
  return ok_answer(kResetMessage);
}

}  // namespace mendavor::api::auth
