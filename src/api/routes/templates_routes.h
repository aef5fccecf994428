// The booking templates under /api/v1/templates: list, save, fetch, delete, the lookups by
// relation and by bank line, and the two runs (due recurring templates, one template now).
#pragma once

namespace mendavor::api {

class Router;

void mount_templates(Router& router);

}  // namespace mendavor::api
