// The margin scheme under /api/v1/margin: the goods register (list, get, create), the sale and
// the write-off, the margin report and the monthly totals.
#pragma once

namespace mendavor::api {

class Router;

void mount_margin(Router& router);

}  // namespace mendavor::api
