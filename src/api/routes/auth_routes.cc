// The routes of the login module under /api/v1/auth. The handlers live in routes/auth/; the
// user-administration, API-key, password-reset and invitation-sending routes that share this
// prefix join the table when their module is built.
#include "api/routes/auth_routes.h"

#include "api/router.h"
#include "api/routes/auth/handlers.h"

namespace mendavor::api {
namespace {

// Public paths (the gate lets them through without credentials): /login, /mode, /auto-login,
// /needs-setup, /setup, /totp/login, /accept-invite and /invite-info.
const Route kRoutes[] = {
    {"POST", "/login", auth::password_login},
    {"POST", "/logout", auth::logout},
    {"GET", "/me", auth::me},
    {"GET", "/check", auth::me},
    {"GET", "/mode", auth::auth_mode},
    {"POST", "/auto-login", auth::auto_login},
    {"GET", "/needs-setup", auth::needs_setup},
    {"POST", "/setup", auth::first_run_setup},
    {"POST", "/totp/setup", auth::totp_setup},
    {"POST", "/totp/verify", auth::totp_verify},
    {"POST", "/totp/disable", auth::totp_disable},
    {"POST", "/totp/login", auth::totp_login},
    {"POST", "/accept-invite", auth::accept_invite},
    {"GET", "/invite-info", auth::invite_info},
};

}  // namespace

void mount_auth(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
