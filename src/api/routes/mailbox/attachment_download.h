// The download of a received attachment. Its name and type come from the mail's sender, so the
// answer never lets the file run as a page of the API's origin: only PDF files and images other
// than SVG keep their stored type, everything else goes out as "application/octet-stream", and
// the answer carries `Content-Security-Policy: sandbox` (the security layer adds `nosniff`).
#pragma once

#include <string>
#include <string_view>

#include "http/response.h"
#include "mailbox/mailbox_store.h"

namespace mendavor::api::mailbox_routes {

// The content type to send for a stored one: the stored text unchanged when its media type
// (before any ';', ASCII case ignored) is "application/pdf" or an image type other than SVG and
// the text holds only printable ASCII; "application/octet-stream" otherwise.
std::string download_content_type(std::string_view stored);

// The file name of the Content-Disposition header: the stored name without double quotes and
// control characters (C0 and DEL); everything else, non-ASCII too, as stored.
std::string download_file_name(std::string_view stored);

// 200 with the bytes, the content type above, `attachment; filename="..."` and the sandbox policy.
http::Response attachment_response(mailbox::StoredAttachment attachment);

}  // namespace mendavor::api::mailbox_routes
