// The mobile capture module under /api/v1/mobile-capture: a receipt photographed on a phone,
// uploaded as one multipart form, becomes a pending message of the receipt mailbox (folder
// "MOBILE") with what the user typed beside it.
#pragma once

namespace mendavor::api {

class Router;

void mount_mobile_capture(Router& router);

}  // namespace mendavor::api
