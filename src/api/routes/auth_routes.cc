// The routes of the login module under /api/v1/auth. The handlers live in routes/auth/; the
// user-administration, API-key, password-reset and invitation-sending routes that share this
// prefix join the table when their module is built.
#include "api/routes/auth_routes.h"

#include "api/router.h"
#include "api/routes/auth/handlers.h"

namespace mendavor::api {
namespace {

// Public paths (the gate lets them through without credentials): /login, /mode, /auto-login,
// /needs-setup, /setup, /totp/login, /accept-invite and /invite-info. No write here changes a
// company's books: each acts on the caller's own session or account, under its own guard.
constexpr Permission kOwnSecondFactor = no_key("changes only the caller's own second factor");

const Route kRoutes[] = {
    {"POST", "/login", auth::password_login, no_key("public: the password is the check")},
    {"POST", "/logout", auth::logout, no_key("ends the caller's own session")},
    {"GET", "/me", auth::me},
    {"GET", "/check", auth::me},
    {"GET", "/mode", auth::auth_mode},
    {"POST", "/auto-login", auth::auto_login, no_key("single-user mode, local callers only")},
    {"GET", "/needs-setup", auth::needs_setup},
    {"POST", "/setup", auth::first_run_setup, no_key("first run only, local callers only")},
    {"POST", "/totp/setup", auth::totp_setup, kOwnSecondFactor},
    {"POST", "/totp/verify", auth::totp_verify, kOwnSecondFactor},
    {"POST", "/totp/disable", auth::totp_disable, kOwnSecondFactor},
    {"POST", "/totp/login", auth::totp_login, no_key("public: the pending session and its code are the check")},
    {"POST", "/accept-invite", auth::accept_invite, no_key("public: the invitation token is the check")},
    {"GET", "/invite-info", auth::invite_info},
};

}  // namespace

void mount_auth(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
