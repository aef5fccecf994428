// The demo company data under /api/v1/demo.
#pragma once

namespace mendavor::api {

class Router;

void mount_demo(Router& router);

}  // namespace mendavor::api
