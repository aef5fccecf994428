// The annual report module under /api/v1/annual-report: the section tree, the placement of
// accounts in sections, the report texts and the default layout.
#pragma once

namespace mendavor::api {

class Router;

void mount_annual_report(Router& router);

}  // namespace mendavor::api
