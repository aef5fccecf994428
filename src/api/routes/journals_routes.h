// The journals module under /api/v1/journals: booking and journal administration.
#pragma once

namespace mendavor::api {

class Router;

void mount_journals(Router& router);

}  // namespace mendavor::api
