// The routes of the ledger integrity check under /api/v1/integrity.
#include "api/routes/integrity_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_integrity(Router&) {}

}  // namespace mendavor::api
