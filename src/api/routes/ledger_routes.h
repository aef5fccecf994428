// The ledger accounts under /api/v1/ledger: list, detail, balance, entries and changes.
#pragma once

namespace mendavor::api {

class Router;

void mount_ledger(Router& router);

}  // namespace mendavor::api
