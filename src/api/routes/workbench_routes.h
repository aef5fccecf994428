// The accountant's workbench under /api/v1/workbench: actions on many client companies in one
// request. POST /bulk-workflow sets the workflow status of the listed companies; POST
// /bulk-jaarrekening answers the annual reports of up to 50 companies as one ZIP archive with a
// summary of what became of each.
#pragma once

namespace mendavor::api {

class Router;

void mount_workbench(Router& router);

}  // namespace mendavor::api
