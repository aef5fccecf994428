// The audit-file module under /api/v1/xaf: GET /export, a company's year as an XAF 3.2 file.
// (The import and the peek of uploaded audit files join it with their own routes.)
#pragma once

namespace mendavor::api {

class Router;

void mount_xaf(Router& router);

}  // namespace mendavor::api
