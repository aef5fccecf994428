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

}  // namespace mendavor::api::auth
