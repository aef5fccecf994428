// The administrator's monitor under /api/v1/monitor.
#pragma once

namespace mendavor::api {

class Router;

void mount_monitor(Router& router);

}  // namespace mendavor::api
