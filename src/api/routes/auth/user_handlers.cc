// User administration: the account list, creation, removal, memberships, company lists, profile
// changes and the administrator's password set and reset. Every route needs `admin.users`
// through the caller's groups of company `default`; the request is read first, so an unreadable
// one is refused the same way for every caller.
#include <string>
#include <vector>

#include "api/entity_change.h"
#include "api/records/query_records.h"
#include "api/routes/auth/handlers.h"
#include "api/routes/auth/user_admin_records.h"
#include "approvals/pending_guard.h"
#include "crypto/password.h"
#include "sign_in/administration.h"
#include "users/login_store.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kUsersKey = "admin.users";
constexpr std::string_view kTemporaryPasswordMessage =
    "Give this temporary password to the user. They should change it immediately.";

}  // namespace

// GET /users: {"items":[...]}, every account with its companies and groups. `company_id` in the
// query is read and changes nothing.
Reply list_users(RequestContext& ctx) {
  TRY(ctx.query<CompanyQuery>());
  TRY(ctx.require_global_permission(kUsersKey));
  return items_response(TRY(users::list_users(ctx.pool())));
}

// POST /users: {"status":"created","id":...}.
Reply create_user(RequestContext& ctx) {
  auto body = TRY(ctx.body<sign_in::NewAccount>());
  TRY(ctx.require_global_permission(kUsersKey));
  return change_status_answer("created", TRY(sign_in::create_account(ctx.pool(), std::move(body))));
}

// DELETE /users/delete?id=: {"status":"deleted"}; 404 for an unknown id. Refused (409) while the
// user is the last one who can decide a pending approval request.
Reply delete_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kUsersKey));
  const std::string id = query.id.value_or("");
  TRY(users::delete_user_account(
      ctx.pool(), id, [&](storage::DbTransaction& db) { return approvals::require_other_approvers(db, id); }));
  return change_status_answer("deleted");
}

// PUT /users/groups: {"status":"updated","groups":n}, n the number of ids sent; 404 for an unknown user.
Reply set_user_groups(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetUserGroupsBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_user_groups(ctx.pool(), body.user_id, body.company_id, body.groups));
  return object_response({{"status", "updated"}, {"groups", body.groups.size()}});
}

// PUT /users/companies: {"status":"updated","companies":n}, n the number of ids sent; 404 for an
// unknown user.
Reply set_user_companies(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetCompaniesBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_user_companies(ctx.pool(), body.user_id, body.companies));
  return object_response({{"status", "updated"}, {"companies", body.companies.size()}});
}

// PUT /users/update: {"status":"updated"}; writes the display name, active flag and e-mail
// address that are given; 404 for an unknown user.
Reply update_user(RequestContext& ctx) {
  auto body = TRY(ctx.body<users::ProfileChange>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::update_profile(ctx.pool(), body));
  return change_status_answer("updated");
}

// PUT /users/password: {"status":"password_changed"}; any password is taken as sent. Every
// session of the user ends (replace_password); 404 for an unknown user.
Reply set_user_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangePasswordBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_password(ctx.pool(), body.user_id, TRY(crypto::hash_password(body.new_password))));
  return change_status_answer("password_changed");
}

// PUT /users/reset-password: {"status":"password_reset","temporary_password":...,"message":...}.
// The temporary password exists only in this answer. Every session of the user ends; an unknown
// user is 404 and gets no password.
Reply reset_user_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<AdminResetPasswordBody>());
  const std::string admin_id = TRY(ctx.require_global_permission(kUsersKey));
  const std::string password = TRY(sign_in::reset_to_temporary_password(ctx.pool(), body.user_id, admin_id));
  return object_response(
      {{"status", "password_reset"}, {"temporary_password", password}, {"message", kTemporaryPasswordMessage}});
}

}  // namespace mendavor::api::auth
