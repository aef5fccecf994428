// The mailbox module under /api/v1/mailbox: poll a company's receipt mailbox now, test its
// connection settings, and keep its import filters. (The received messages' own routes come with
// their processing.)
#pragma once

namespace mendavor::api {

class Router;

void mount_mailbox(Router& router);

}  // namespace mendavor::api
