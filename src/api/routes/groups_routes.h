// The groups module under /api/v1/groups: the permission catalogue, the groups of a company with
// their keys and members, the caller's own keys, and the changes to groups and memberships.
#pragma once

namespace mendavor::api {

class Router;

void mount_groups(Router& router);

}  // namespace mendavor::api
