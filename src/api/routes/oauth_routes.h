// The single sign-on module under /api/v1/oauth: the identity providers (public list, save and
// removal for holders of `admin.settings` in company `default`) and the OpenID Connect sign-in
// (login and callback, public).
#pragma once

namespace mendavor::api {

class Router;

void mount_oauth(Router& router);

}  // namespace mendavor::api
