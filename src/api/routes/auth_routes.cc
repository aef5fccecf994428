// The routes of the login module under /api/v1/auth, with user administration, API keys, the own
// password and locale, the password reset by mailed code and client invitations. The handlers
// live in routes/auth/.
#include "api/routes/mounts.h"

#include "api/router.h"
#include "api/routes/auth/handlers.h"

namespace mendavor::api {
namespace {

// Public paths (the gate lets them through without credentials): /login, /mode, /auto-login,
// /needs-setup, /setup, /totp/login, /accept-invite, /invite-info, /forgot-password and
// /reset-password-token. No write here changes a
// company's books: each acts on the caller's own session or account, under its own guard.
constexpr Permission kOwnSecondFactor = no_key("the caller's own login: changes only the caller's own second factor");
// The administration keys are held through the caller's groups of company `default`.
constexpr Permission kAdminUsers = key_in_default("admin.users");
constexpr Permission kAdminApiKeys = key_in_default("admin.api_keys");

const Route kRoutes[] = {
    {"POST", "/login", auth::password_login, no_key("public: the password is the check")},
    {"POST", "/logout", auth::logout, no_key("the caller's own login: ends the caller's own session")},
    {"GET", "/me", auth::me},
    {"GET", "/check", auth::me},
    {"GET", "/mode", auth::auth_mode},
    {"POST", "/auto-login", auth::auto_login, no_key("local callers only: single-user mode")},
    {"GET", "/needs-setup", auth::needs_setup},
    {"POST", "/setup", auth::first_run_setup, no_key("local callers only: the first run")},
    {"POST", "/totp/setup", auth::totp_setup, kOwnSecondFactor},
    {"POST", "/totp/verify", auth::totp_verify, kOwnSecondFactor},
    {"POST", "/totp/disable", auth::totp_disable, kOwnSecondFactor},
    {"POST", "/totp/login", auth::totp_login, no_key("public: the pending session and its code are the check")},
    {"POST", "/accept-invite", auth::accept_invite, no_key("public: the invitation token is the check")},
    {"GET", "/invite-info", auth::invite_info},
    {"GET", "/users", auth::list_users},
    {"POST", "/users", auth::create_user, kAdminUsers},
    {"PUT", "/users/update", auth::update_user, kAdminUsers},
    {"PUT", "/users/groups", auth::set_user_groups, kAdminUsers},
    {"DELETE", "/users/delete", auth::delete_user, kAdminUsers},
    {"PUT", "/users/password", auth::set_user_password, kAdminUsers},
    {"PUT", "/users/reset-password", auth::reset_user_password, kAdminUsers},
    {"PUT", "/users/companies", auth::set_user_companies, kAdminUsers},
    {"GET", "/api-keys", auth::list_api_keys},
    {"POST", "/api-keys", auth::create_api_key, kAdminApiKeys},
    {"DELETE", "/api-keys/revoke", auth::revoke_api_key, kAdminApiKeys},
    {"PUT", "/change-own-password", auth::change_own_password,
     no_key("the caller's own login: changes only the session user's own password")},
    {"PUT", "/change-own-locale", auth::change_own_locale,
     no_key("the caller's own login: changes only the session user's own locale")},
    {"POST", "/forgot-password", auth::forgot_password,
     no_key("public: mails a code only to the account's own address")},
    {"POST", "/reset-password-token", auth::reset_password_with_token, no_key("public: the mailed code is the check")},
    {"POST", "/invite-client", auth::invite_client, kAdminUsers},
};

}  // namespace

void mount_auth(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
