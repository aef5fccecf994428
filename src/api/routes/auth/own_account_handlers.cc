// The signed-in user's own account: the password (after the current one is verified) and the
// locale. Neither route checks a permission key: the user is whoever owns the session the request
// names, never a user named in the body, so an API key (which names no session) is refused.
#include <string>

#include "api/request_headers.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/self_service_records.h"
#include "core/validation.h"
#include "crypto/password.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/login_store.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::size_t kMaxLocaleBytes = 32;

}  // namespace

// PUT /change-own-password: {"status":"password_changed"}. The length rule comes before the
// current password is looked at, so a short new password leaves no audit entry. The user's other
// sessions end; the one that made the change stays.
Reply change_own_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangeOwnPasswordBody>());
  const std::string user_id = TRY(require_session_user(ctx)).user_id;
  if (body.new_password.size() < kMinPasswordBytes) {
    return fail(DomainError::validation("error.auth.password_min_length"));
  }
  storage::Pool& pool = ctx.pool();
  const std::string stored = TRY(users::stored_password_hash(pool, user_id));
  if (!TRY(crypto::check_password(body.current_password, stored))) {
    insert_audit_log(pool, "system", "change_own_password_failed", "user", user_id, "wrong current password");
    return fail(DomainError::auth_failed("error.auth.wrong_password"));
  }
  TRY(users::replace_password(pool, user_id, TRY(crypto::hash_password(body.new_password)), ctx.principal().session_digest));
  insert_audit_log(pool, "system", "change_own_password", "user", user_id);
  json::Writer w;
  w.begin_object();
  w.string_member("status", "password_changed");
  w.end_object();
  return json_text_response(std::move(w).take());
}

// PUT /change-own-locale: {"status":"ok","locale":...}, the locale trimmed of Unicode white
// space; any text of 1 to 32 bytes is taken.
Reply change_own_locale(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangeLocaleBody>());
  auto session_id = session_id_from_headers(ctx.request());
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto user_id = TRY(users::session_row_user(ctx.pool(), *session_id));
  if (!user_id) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  const std::string_view locale = trim_white_space(body.locale);
  if (locale.empty() || locale.size() > kMaxLocaleBytes) {
    return fail(DomainError::validation("error.auth.invalid_locale"));
  }
  TRY(users::store_locale(ctx.pool(), *user_id, locale));
  insert_audit_log(ctx.pool(), "system", "change_own_locale", "user", *user_id, locale);
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.string_member("locale", locale);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
