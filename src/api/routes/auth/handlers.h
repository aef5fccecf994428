// The handlers of the login module under /api/v1/auth; auth_routes.cc binds them to their paths.
#pragma once

#include "api/reply.h"
#include "api/request_context.h"

namespace mendavor::api::auth {

// login_handlers.cc
Reply password_login(RequestContext& ctx);  // POST /login
Reply auto_login(RequestContext& ctx);      // POST /auto-login
Reply me(RequestContext& ctx);              // GET /me and GET /check
Reply logout(RequestContext& ctx);          // POST /logout

// setup_handlers.cc
Reply auth_mode(RequestContext& ctx);        // GET /mode
Reply needs_setup(RequestContext& ctx);      // GET /needs-setup
Reply first_run_setup(RequestContext& ctx);  // POST /setup

// totp_handlers.cc
Reply totp_setup(RequestContext& ctx);    // POST /totp/setup
Reply totp_verify(RequestContext& ctx);   // POST /totp/verify
Reply totp_login(RequestContext& ctx);    // POST /totp/login
Reply totp_disable(RequestContext& ctx);  // POST /totp/disable

// invite_handlers.cc
Reply invite_info(RequestContext& ctx);    // GET /invite-info
Reply accept_invite(RequestContext& ctx);  // POST /accept-invite

// user_handlers.cc
Reply list_users(RequestContext& ctx);           // GET /users
Reply create_user(RequestContext& ctx);          // POST /users
Reply update_user(RequestContext& ctx);          // PUT /users/update
Reply set_user_groups(RequestContext& ctx);      // PUT /users/groups
Reply delete_user(RequestContext& ctx);          // DELETE /users/delete
Reply set_user_password(RequestContext& ctx);    // PUT /users/password
Reply reset_user_password(RequestContext& ctx);  // PUT /users/reset-password
Reply set_user_companies(RequestContext& ctx);   // PUT /users/companies

// api_key_handlers.cc
Reply list_api_keys(RequestContext& ctx);   // GET /api-keys
Reply create_api_key(RequestContext& ctx);  // POST /api-keys
Reply revoke_api_key(RequestContext& ctx);  // DELETE /api-keys/revoke

// own_account_handlers.cc
Reply change_own_password(RequestContext& ctx);  // PUT /change-own-password
Reply change_own_locale(RequestContext& ctx);    // PUT /change-own-locale

// password_reset_handlers.cc
Reply forgot_password(RequestContext& ctx);            // POST /forgot-password
Reply reset_password_with_token(RequestContext& ctx);  // POST /reset-password-token

// invite_client_handlers.cc
Reply invite_client(RequestContext& ctx);  // POST /invite-client

}  // namespace mendavor::api::auth
