// The custom reports under /api/v1/custom-reports: the saved definitions (list, get, create, update
// and delete) and their computing (run, preview, dashboard and dashboard-data). A report is
// visible to its owner, to everybody when it is shared or has no owner; only its owner (or
// anybody, when it has none) changes it. The writes need `report.custom` in the company they act
// on; computing needs access to the company only.
#pragma once

namespace mendavor::api {

class Router;

void mount_custom_reports(Router& router);

}  // namespace mendavor::api
