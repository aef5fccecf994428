// The VAT module under /api/v1/vat: VAT codes, dated rates and the rate in force, the return-box
// mapping, the ICP listing (JSON and CSV) and the filed-return register.
#pragma once

namespace mendavor::api {

class Router;

void mount_vat(Router& router);

}  // namespace mendavor::api
