// The first-run set-up: which mode the server runs in, whether it still needs its first user,
// and the making of that user.
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "core/validation.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "storage/audit_log.h"
#include "users/login_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::size_t kMinSetupPasswordBytes = 6;

DomainError setup_already_done() {
  return DomainError::validation("error.auth.setup_already_done");
}

// Every row of `users`, active or not.
Result<std::int64_t> count_users(storage::Pool& pool) {
  return pool.fetch_int("SELECT COUNT(*) FROM users");
}

}  // namespace

// GET /mode.
Reply auth_mode(RequestContext& ctx) {
  return json_text_response(ctx.state().single_user ? R"({"mode":"single_user"})" : R"({"mode":"multi_user"})");
}

// GET /needs-setup: true exactly while no user exists.
Reply needs_setup(RequestContext& ctx) {
  const bool empty = TRY(count_users(ctx.pool())) == 0;
  return json_text_response(empty ? R"({"needs_setup":true})" : R"({"needs_setup":false})");
}

// POST /setup: the first administrator of company `default`, for a local caller, while `users` is
// empty. The user, its company link and its membership of `Admin` are written in one transaction
// that first takes the write lock, so of two set-ups at once exactly one succeeds, and a database
// without the `Admin` group gets no administrator who cannot administer.
Reply first_run_setup(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetupBody>());
  TRY(require_local_caller(ctx));
  storage::Pool& pool = ctx.pool();
  if (TRY(count_users(pool)) > 0) return fail(setup_already_done());

  const std::string username(trim_white_space(body.username));
  if (username.empty()) return fail(DomainError::validation("error.auth.username_required"));
  if (body.password.size() < kMinSetupPasswordBytes) {
    return fail(DomainError::validation("error.auth.password_too_short"));
  }
  const std::string user_id = TRY(crypto::new_uuid_v4());
  const std::string password_hash = TRY(crypto::hash_password(body.password));
  std::string display_name(body.display_name ? trim_white_space(*body.display_name) : std::string_view{});
  if (display_name.empty()) display_name = username;
  const bool role_column = users::users_have_role_column(pool);

  {
    auto tx = TRY(pool.begin_immediate());
    if (TRY(tx.fetch_int("SELECT COUNT(*) FROM users")) > 0) return fail(setup_already_done());
    auto admin_group = TRY(tx.fetch_optional(
        "SELECT id FROM groups WHERE company_id = 'default' AND name = 'Admin' AND is_system = 1 LIMIT 1"));
    if (!admin_group) return fail(DomainError::internal("company default has no system group Admin"));
    const std::string group_id = TRY(admin_group->text("id"));
    TRY(tx.execute(role_column ? "INSERT INTO users (id, username, password_hash, display_name, role) "
                                 "VALUES (?1, ?2, ?3, ?4, 'Admin')"
                               : "INSERT INTO users (id, username, password_hash, display_name) "
                                 "VALUES (?1, ?2, ?3, ?4)",
                   {user_id, username, password_hash, display_name}));
    TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, 'default')", {user_id}));
    TRY(tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, ?2)",
                   {user_id, group_id}));
    TRY(tx.commit());
  }
  insert_audit_log(pool, "system", "setup_admin", "user", user_id, username);

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("created");
  w.key("username");
  w.string(username);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
