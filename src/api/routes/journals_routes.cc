// The routes of the journals module under /api/v1/journals.
#include "api/routes/journals_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_journals(Router&) {}

}  // namespace mendavor::api
