// The account suggestion and exclusion rules under /api/v1/account-rules.
#pragma once

namespace mendavor::api {

class Router;

void mount_account_rules(Router& router);

}  // namespace mendavor::api
