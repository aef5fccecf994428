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
#include "users/user_admin_store.h"

namespace mendavor::api::auth {
namespace {

constexpr std::size_t kMinSetupPasswordBytes = 6;

DomainError setup_already_done() {
  return DomainError::validation("error.auth.setup_already_done");
}

}  // namespace

// GET /mode.
Reply auth_mode(RequestContext& ctx) {
  return json_text_response(ctx.state().single_user ? R"({"mode":"single_user"})" : R"({"mode":"multi_user"})");
}

// GET /needs-setup: true exactly while no user exists.
Reply needs_setup(RequestContext& ctx) {
  const bool empty = TRY(users::count_users(ctx.pool())) == 0;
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
  if (TRY(users::count_users(pool)) > 0) return fail(setup_already_done());

  const std::string username(trim_white_space(body.username));
  if (username.empty()) return fail(DomainError::validation("error.auth.username_required"));
  if (body.password.size() < kMinSetupPasswordBytes) {
    return fail(DomainError::validation("error.auth.password_too_short"));
  }
  const std::string user_id = TRY(crypto::new_uuid_v4());
  const std::string password_hash = TRY(crypto::hash_password(body.password));
  std::string display_name(body.display_name ? trim_white_space(*body.display_name) : std::string_view{});
  if (display_name.empty()) display_name = username;
  TRY(users::insert_first_admin(pool, {user_id, username, password_hash, display_name}));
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
