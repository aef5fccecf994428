// The bulk-edit module under /api/v1/bulk-edit: POST /preview (what a request would touch; writes
// nothing) and POST /apply (carries it out, audited).
#pragma once

namespace mendavor::api {

class Router;

void mount_bulk_edit(Router& router);

}  // namespace mendavor::api
