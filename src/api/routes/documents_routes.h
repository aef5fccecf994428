// The documents under /api/v1/documents: upload (one file per multipart body), list, download
// and delete. The bytes live in the database or in files (src/documents/).
#pragma once

namespace mendavor::api {

class Router;

void mount_documents(Router& router);

}  // namespace mendavor::api
