// The integrations module under /api/v1/integrations: the company's integrations ("/", "/get"),
// the registered providers ("/providers") and the catalogue ("/catalog"), create ("/"), update,
// delete, the connection test and the manual sync ("/update", "/delete", "/test", "/sync", each
// naming the integration with `id` in the query) and the run history ("/runs"). The writes and
// the provider calls need `integration.manage` in the company acted on.
#pragma once

namespace mendavor::api {

class Router;

void mount_integrations(Router& router);

}  // namespace mendavor::api
