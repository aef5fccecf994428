// The chart-of-accounts templates under /api/v1/coa-templates.
#pragma once

namespace mendavor::api {

class Router;

void mount_coa_templates(Router& router);

}  // namespace mendavor::api
