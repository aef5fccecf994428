// The routes of the audit trail under /api/v1/audit.
#include "api/routes/audit_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_audit(Router&) {}

}  // namespace mendavor::api
