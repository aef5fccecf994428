// The audit trail under /api/v1/audit: the list and the CSV export.
#pragma once

namespace mendavor::api {

class Router;

void mount_audit(Router& router);

}  // namespace mendavor::api
