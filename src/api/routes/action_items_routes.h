// The start screen's action items under /api/v1/action-items: GET / answers what needs attention
// in the query's company, ranked ({"items":[...],"total"}).
#pragma once

namespace mendavor::api {

class Router;

void mount_action_items(Router& router);

}  // namespace mendavor::api
