// The ledger integrity check under /api/v1/integrity.
#pragma once

namespace mendavor::api {

class Router;

void mount_integrity(Router& router);

}  // namespace mendavor::api
