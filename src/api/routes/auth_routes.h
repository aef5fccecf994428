// The login module under /api/v1/auth: password login, sessions, first-run set-up, single-user
// auto-login, two-factor authentication and invitations.
#pragma once

namespace mendavor::api {

class Router;

void mount_auth(Router& router);

}  // namespace mendavor::api
