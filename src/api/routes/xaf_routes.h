// The audit-file module under /api/v1/xaf: GET /export (a company's year as an XAF 3.2 file),
// POST /peek (an uploaded XAF 3.2 or CLAIR file summarised, nothing written) and POST /import
// (an uploaded file booked into a company).
#pragma once

namespace mendavor::api {

class Router;

void mount_xaf(Router& router);

}  // namespace mendavor::api
