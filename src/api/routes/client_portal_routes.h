// The client portal under /api/v1/client: the view a client of the office has on its own
// company's books (the dashboard and the paged booking list), the private mark of a booking, and
// the upload of documents into the company's receipt intake queue (src/collaboration/client_upload.h).
#pragma once

namespace mendavor::api {

class Router;

void mount_client_portal(Router& router);

}  // namespace mendavor::api
