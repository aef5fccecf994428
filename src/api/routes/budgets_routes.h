// The budgets under /api/v1/budgets: the cells of a year, the copy between years, the variance
// and the overrun alerts.
#pragma once

namespace mendavor::api {

class Router;

void mount_budgets(Router& router);

}  // namespace mendavor::api
