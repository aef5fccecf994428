// Password reset by a code sent by e-mail (sign_in/self_service.h): the request mails a one-time
// code to the active account with the typed address, the reset sets a new password with it. Both
// are public and counted per client address on the login limiter ("forgot:" and "reset:" keys),
// with the address the gate vouches for, so a client cannot pick a fresh count by changing a
// forwarding header. The request answers the same whether or not the address is known, and before
// it is looked up.
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "core/log.h"
#include "sign_in/self_service.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kRequestMessage =
    "If the email address is known to us, you will receive a password reset link.";
constexpr std::string_view kResetMessage = "Password has been changed successfully. You can now log in.";

// Counts the attempt under `prefix` and the client address; RateLimited once 5 were counted in
// the last 15 minutes (a refused attempt is not counted).
Result<void> count_attempt(const RequestContext& ctx, std::string_view prefix) {
  return count_or_refuse(*ctx.state().login_limiter, std::string(prefix) + client_address(ctx),
                         "error.auth.rate_limited");
}

}  // namespace

// POST /forgot-password: {"status":"ok","message":...} for every readable request that is not
// over the limit. The answer comes before anything that depends on the address: the look-up, the
// code and the mail run after it, so that neither the answer nor its timing tells whether the
// address is known; their failures go to the log only.
Reply forgot_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ForgotPasswordBody>());
  TRY(count_attempt(ctx, "forgot:"));
  TRY(ctx.master_key());  // the one failure that does not depend on the address
  ctx.state().after_answer->post(
      "password reset request",
      [pool = ctx.state().pool.pool_handle(), integrations = ctx.state().integrations, email = body.email] {
        auto requested = sign_in::request_password_reset(*pool, integrations->master_key, email);
        if (!requested) log::warn("Password reset request failed: {}", requested.error().message());
      });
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
