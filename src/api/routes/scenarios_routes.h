// What-if scenario companies under /api/v1/scenarios: the copy of a company into a new scenario
// company, the list of a company's scenarios, the deletion of a scenario and the comparison of a
// scenario's totals with its parent's.
#pragma once

namespace mendavor::api {

class Router;

void mount_scenarios(Router& router);

}  // namespace mendavor::api
