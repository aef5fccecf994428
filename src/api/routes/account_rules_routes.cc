// The routes of the account suggestion and exclusion rules under /api/v1/account-rules.
#include "api/routes/account_rules_routes.h"

#include "api/router.h"

namespace mendavor::api {

void mount_account_rules(Router&) {}

}  // namespace mendavor::api
