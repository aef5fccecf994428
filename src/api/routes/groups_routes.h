// The groups module under /api/v1/groups: the permission catalogue (and, as they come, the group
// reading and change routes).
#pragma once

namespace mendavor::api {

class Router;

void mount_groups(Router& router);

}  // namespace mendavor::api
