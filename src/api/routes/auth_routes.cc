// The routes of the login module under /api/v1/auth.
#include "api/routes/auth_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_auth(Router&) {}

}  // namespace mendavor::api
