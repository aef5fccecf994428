// Password reset by a code sent by e-mail (sign_in/self_service.h): the request mails a one-time
// code to the active account with the typed address, the reset sets a new password with it. Both
// are public and counted per client address on the login limiter ("forgot:" and "reset:" keys),
// with the address the gate vouches for, so a client cannot pick a fresh count by changing a
// forwarding header. The request answers the same whether or not the address is known.
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "sign_in/self_service.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kRequestMessage =
    "If the email address is known to us, you will receive a password reset link.";
constexpr std::string_view kResetMessage = "Password has been changed successfully. You can now log in.";

// Counts the attempt under `prefix` and the client address; RateLimited once 5 were counted in
// the last 15 minutes (a refused attempt is not counted).
Result<void> count_attempt(const RequestContext& ctx, std::string_view prefix) {
  if (ctx.state().login_limiter->check_and_record(std::string(prefix) + client_address(ctx))) {
    return fail(DomainError::rate_limited("error.auth.rate_limited"));
  }
  return {};
}

}  // namespace

// POST /forgot-password: {"status":"ok","message":...} for every readable request that is not
// over the limit.
Reply forgot_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ForgotPasswordBody>());
  TRY(count_attempt(ctx, "forgot:"));
  TRY(sign_in::request_password_reset(ctx.pool(), *TRY(ctx.master_key()), body.email));
  return object_response({{"status", "ok"}, {"message", kRequestMessage}});
}

// POST /reset-password-token: {"status":"ok","message":...}.
Reply reset_password_with_token(RequestContext& ctx) {
  auto body = TRY(ctx.body<ResetPasswordTokenBody>());
  TRY(count_attempt(ctx, "reset:"));
  TRY(sign_in::reset_password_with_code(ctx.pool(), body.token, body.new_password));
  return object_response({{"status", "ok"}, {"message", kResetMessage}});
}

}  // namespace mendavor::api::auth
