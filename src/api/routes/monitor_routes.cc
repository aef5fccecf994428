// The routes of the administrator's monitor under /api/v1/monitor.
#include "api/routes/monitor_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_monitor(Router&) {}

}  // namespace mendavor::api
