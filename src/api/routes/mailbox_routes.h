// The mailbox module under /api/v1/mailbox: list the received messages, dismiss them, process
// them through the OCR service, download their attachments; poll a company's receipt mailbox now,
// test its connection settings, and keep its import filters.
#pragma once

namespace mendavor::api {

class Router;

void mount_mailbox(Router& router);

}  // namespace mendavor::api
