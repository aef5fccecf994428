// The currency module under /api/v1/currency: the shared currencies table and exchange rates
// (typed in or fetched from the rate service), conversion, and the revaluation of open
// foreign-currency items.
#pragma once

namespace mendavor::api {

class Router;

void mount_currency(Router& router);

}  // namespace mendavor::api
