// The signed-in user's own account: the password (after the current one is verified) and the
// locale. Neither route checks a permission key: the user is whoever owns the session the request
// names, never a user named in the body, so an API key (which names no session) is refused.
#include <string>

#include "api/request_headers.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "sign_in/self_service.h"

namespace mendavor::api::auth {

// PUT /change-own-password: {"status":"password_changed"}. The user's other sessions end; the one
// that made the change stays.
Reply change_own_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangeOwnPasswordBody>());
  const std::string user_id = TRY(require_session_user(ctx)).user_id;
  TRY(sign_in::change_own_password(ctx.pool(), user_id, body.current_password, body.new_password,
                                   ctx.principal().session_digest));
  return object_response({{"status", "password_changed"}});
}

// PUT /change-own-locale: {"status":"ok","locale":...}, the locale trimmed of Unicode white
// space; any text of 1 to 32 bytes is taken.
Reply change_own_locale(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangeLocaleBody>());
  const std::string locale =
      TRY(sign_in::change_own_locale(ctx.pool(), session_id_from_headers(ctx.request()), body.locale));
  return object_response({{"status", "ok"}, {"locale", locale}});
}

}  // namespace mendavor::api::auth
