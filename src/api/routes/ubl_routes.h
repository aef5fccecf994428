// The UBL module under /api/v1/ubl: GET / (the sales invoice of one booking as an XML download)
// and GET /preview (the same document in a JSON object with its file name and size).
#pragma once

namespace mendavor::api {

class Router;

void mount_ubl(Router& router);

}  // namespace mendavor::api
