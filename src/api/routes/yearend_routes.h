// The year end under /api/v1/yearend: the year close, the status of every year, the checklist.
#pragma once

namespace mendavor::api {

class Router;

void mount_yearend(Router& router);

}  // namespace mendavor::api
