// The routes of the ledger accounts under /api/v1/ledger.
#include "api/routes/ledger_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_ledger(Router&) {}

}  // namespace mendavor::api
