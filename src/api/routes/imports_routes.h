// The CSV imports of master data under /api/v1/imports: relations, VAT codes, exchange rates and
// currencies.
#pragma once

namespace mendavor::api {

class Router;

void mount_imports(Router& router);

}  // namespace mendavor::api
