// Two-factor authentication: enrolment, its confirmation, the login step and switching it off.
// The steps and their rules are sign_in/second_factor.h's.
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "sign_in/second_factor.h"

namespace mendavor::api::auth {

// POST /totp/setup: a new secret for the session's user, pending until confirmed. Any body is
// ignored.
Reply totp_setup(RequestContext& ctx) {
  sign_in::SessionUser user = TRY(require_session_user(ctx));
  const auto enrolment = TRY(sign_in::start_totp_enrolment(ctx.pool(), *TRY(ctx.master_key()), user));
  return object_response({
      {"status", "ok"},
      {"secret", enrolment.secret},
      {"qr_uri", enrolment.qr_uri},
      {"qr_image", enrolment.qr_image},
      {"message", "Scan the QR code with your authenticator app and enter the code to activate 2FA."},
  });
}

// POST /totp/verify.
Reply totp_verify(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpVerifyBody>());
  sign_in::SessionUser user = TRY(require_session_user(ctx));
  TRY(sign_in::confirm_totp(ctx.pool(), *TRY(ctx.master_key()), user, body.code));
  return object_response({{"status", "ok"}, {"message", "Two-factor authentication has been activated."}});
}

// POST /totp/login: completes the session a password login left unverified. Attempts are limited
// per session id.
Reply totp_login(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpLoginBody>());
  TRY(count_or_refuse(*ctx.state().login_limiter, "totp:" + body.session_id, "error.auth.rate_limited"));
  const secrets::MasterKey& key = *TRY(ctx.master_key());
  return json_response(TRY(sign_in::totp_login(ctx.pool(), key, body.session_id, body.code, client_address(ctx))));
}

// POST /totp/disable: the current password switches 2FA off and forgets every secret.
Reply totp_disable(RequestContext& ctx) {
  auto body = TRY(ctx.body<TotpDisableBody>());
  sign_in::SessionUser session = TRY(require_session_user(ctx));
  TRY(sign_in::disable_totp(ctx.pool(), session.user_id, body.password));
  return object_response({{"status", "ok"}, {"message", "Two-factor authentication has been disabled."}});
}

}  // namespace mendavor::api::auth
