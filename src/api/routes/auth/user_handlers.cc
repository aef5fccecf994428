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
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/login_store.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::string_view kUsersKey = "admin.users";
constexpr std::string_view kTemporaryPasswordMessage =
    "Give this temporary password to the user. They should change it immediately.";
constexpr std::size_t kTemporaryPasswordLength = 12;

void write_user(json::Writer& w, const users::UserEntry& user) {
  w.begin_object();
  w.string_member("id", user.id);
  w.string_member("username", user.username);
  w.string_member("display_name", user.display_name);
  w.key("active");
  w.boolean(user.active);
  w.string_member("created_at", user.created_at);
  w.key("email");
  if (user.email) {
    w.string(*user.email);
  } else {
    w.null();
  }
  w.key("totp_enabled");
  w.boolean(user.totp_enabled);
  w.key("companies");
  w.begin_array();
  for (const std::string& company : user.companies) w.string(company);
  w.end_array();
  w.key("groups");
  w.begin_array();
  for (const users::UserGroupEntry& group : user.groups) {
    w.begin_object();
    w.string_member("id", group.id);
    w.string_member("name", group.name);
    w.string_member("company_id", group.company_id);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// {"status":"updated","<counted>":n}
http::Response updated_count_answer(std::string_view counted, std::size_t n) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "updated");
  w.key(counted);
  w.integer(static_cast<std::int64_t>(n));
  w.end_object();
  return json_text_response(std::move(w).take());
}

// 12 lower-case hexadecimal digits, all of them random: the digits of a version-4 UUID that lie
// before its version digit.
Result<std::string> new_temporary_password() {
  std::string digits = TRY(crypto::new_uuid_v4_simple());
  digits.resize(kTemporaryPasswordLength);
  return digits;
}

}  // namespace

// GET /users: {"items":[...]}, every account with its companies and groups. `company_id` in the
// query is read and changes nothing.
Reply list_users(RequestContext& ctx) {
  TRY(ctx.query<CompanyQuery>());
  TRY(ctx.require_global_permission(kUsersKey));
  const std::vector<users::UserEntry> users = TRY(users::list_users(ctx.pool()));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const users::UserEntry& user : users) write_user(w, user);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /users: {"status":"created","id":...}. The account is listed for `companies` (absent or
// null: `default`) and joins every group of `groups` that exists in each of them.
Reply create_user(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateUserBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  if (body.groups.empty()) return fail(DomainError::validation("error.user.groups_required"));
  users::NewUser user{.id = TRY(crypto::new_uuid_v4()),
               .username = std::move(body.username),
               .password_hash = TRY(crypto::hash_password(body.password)),
               .display_name = std::move(body.display_name),
               .companies = body.companies ? std::move(*body.companies) : std::vector<std::string>{"default"},
               .groups = std::move(body.groups)};
  TRY(users::insert_user(ctx.pool(), user));
  insert_audit_log(ctx.pool(), "system", "create", "user", user.id, user.username);
  return change_status_answer("created", user.id);
}

// DELETE /users/delete?id=: {"status":"deleted"}, also for an unknown id.
Reply delete_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::delete_user_account(ctx.pool(), query.id.value_or("")));
  return change_status_answer("deleted");
}

// PUT /users/groups: {"status":"updated","groups":n}, n the number of ids sent.
Reply set_user_groups(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetUserGroupsBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_user_groups(ctx.pool(), body.user_id, body.company_id, body.groups));
  return updated_count_answer("groups", body.groups.size());
}

// PUT /users/companies: {"status":"updated","companies":n}, n the number of ids sent.
Reply set_user_companies(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetCompaniesBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_user_companies(ctx.pool(), body.user_id, body.companies));
  return updated_count_answer("companies", body.companies.size());
}

// PUT /users/update: {"status":"updated"}; writes the display name, active flag and e-mail
// address that are given.
Reply update_user(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateUserBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::update_profile(ctx.pool(), {body.id, body.display_name, body.active, body.email}));
  return change_status_answer("updated");
}

// PUT /users/password: {"status":"password_changed"}; any password is taken as sent. Every
// session of the user ends (replace_password).
Reply set_user_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<ChangePasswordBody>());
  TRY(ctx.require_global_permission(kUsersKey));
  TRY(users::replace_password(ctx.pool(), body.user_id, TRY(crypto::hash_password(body.new_password))));
  return change_status_answer("password_changed");
}

// PUT /users/reset-password: {"status":"password_reset","temporary_password":...,"message":...}.
// The temporary password exists only in this answer; the database keeps its hash. Every session
// of the user ends.
Reply reset_user_password(RequestContext& ctx) {
  auto body = TRY(ctx.body<AdminResetPasswordBody>());
  const std::string admin_id = TRY(ctx.require_global_permission(kUsersKey));
  const std::string password = TRY(new_temporary_password());
  TRY(users::replace_password(ctx.pool(), body.user_id, TRY(crypto::hash_password(password))));
  insert_audit_log(ctx.pool(), "system", "admin_reset_password", "user", body.user_id, "by admin " + admin_id);
  json::Writer w;
  w.begin_object();
  w.string_member("status", "password_reset");
  w.string_member("temporary_password", password);
  w.string_member("message", kTemporaryPasswordMessage);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
