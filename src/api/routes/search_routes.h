// The quick search under /api/v1/search.
#pragma once

namespace mendavor::api {

class Router;

void mount_search(Router& router);

}  // namespace mendavor::api
