// The session answers of the login routes.
#include "sign_in/session.h"

#include "core/clock.h"
#include "users/credential_store.h"
#include "users/login_store.h"

namespace mendavor::sign_in {

Result<SignedInUser> signed_in_user(storage::Pool& pool, std::string user_id, std::string username,
                                    std::string display_name, std::optional<std::string> locale) {
  SignedInUser user{std::move(user_id), std::move(username), std::move(display_name), {}, {}, std::move(locale)};
  user.companies = TRY(users::user_company_ids(pool, user.id));
  user.groups = users::user_group_names(pool, user.id);
  return user;
}

Result<SessionInfo> session_info(storage::Pool& pool, const std::optional<std::string>& session_id) {
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto row = TRY(users::find_session_row(pool, users::session_digest(*session_id)));
  if (!row) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  if (row->expires_at.value_or("") < clock::now_rfc3339()) {
    return fail(DomainError::auth_failed("error.auth.session_expired"));
  }
  if (row->active.value_or(0) == 0) return fail(DomainError::auth_failed("error.auth.account_deactivated"));
  if (row->verified == std::optional<std::int64_t>(0)) {  // unreadable counts as verified
    return fail(DomainError::auth_failed("error.auth.2fa_required"));
  }
  if (!row->user_id) return fail(DomainError::internal("the session's user id does not read as text"));
  SessionInfo info;
  info.user_id = *row->user_id;
  info.username = row->username.value_or("");
  info.display_name = row->display_name.value_or("");
  info.groups = users::user_group_names(pool, info.user_id);
  info.locale = row->locale.value_or(std::string(users::kDefaultLocale));
  return info;
}

Result<SessionUser> live_session_user(storage::Pool& pool, const std::optional<std::string>& session_id) {
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto user = TRY(users::find_live_session_user(pool, users::session_digest(*session_id), clock::now_rfc3339()));
  if (!user) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  return SessionUser{std::move(user->user_id), std::move(user->username)};
}

}  // namespace mendavor::sign_in
