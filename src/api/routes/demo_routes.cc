// The routes of the demo company data under /api/v1/demo.
#include "api/routes/demo_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_demo(Router&) {}

}  // namespace mendavor::api
