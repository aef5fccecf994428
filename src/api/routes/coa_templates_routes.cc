// The routes of the chart-of-accounts templates under /api/v1/coa-templates.
#include "api/routes/coa_templates_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_coa_templates(Router&) {}

}  // namespace mendavor::api
