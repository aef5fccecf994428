// The first-run set-up: which mode the server runs in, whether it still needs its first user,
// and the making of that user.
#include <string>

#include "api/routes/auth/auth_common.h"
#include "api/routes/auth/auth_records.h"
#include "api/routes/auth/handlers.h"
#include "sign_in/administration.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {

// GET /mode.
Reply auth_mode(RequestContext& ctx) {
  return object_response({{"mode", ctx.state().single_user ? "single_user" : "multi_user"}});
}

// GET /needs-setup: true exactly while no user exists.
Reply needs_setup(RequestContext& ctx) {
  return object_response({{"needs_setup", TRY(users::count_users(ctx.pool())) == 0}});
}

// POST /setup: the first administrator of company `default`, for a local caller, while `users` is
// empty. The user, its company link and its membership of `Admin` are written in one transaction
// that first takes the write lock, so of two set-ups at once exactly one succeeds, and a database
// without the `Admin` group gets no administrator who cannot administer.
Reply first_run_setup(RequestContext& ctx) {
  auto body = TRY(ctx.body<SetupBody>());
  TRY(require_local_caller(ctx));
  const std::string username =
      TRY(sign_in::create_first_admin(ctx.pool(), body.username, body.password, body.display_name));
  return object_response({{"status", "created"}, {"username", username}});
}

}  // namespace mendavor::api::auth
