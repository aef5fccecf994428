// The type and name a received attachment is downloaded under. Both come from the mail's sender,
// so the download never lets the file run as a page of the API's origin: only PDF files and
// images other than SVG keep their stored type, everything else goes out as
// "application/octet-stream" (the route adds `Content-Security-Policy: sandbox`).
#pragma once

#include <string>
#include <string_view>

namespace mendavor::mailbox {

// The content type to send for a stored one: the stored text unchanged when its media type
// (before any ';', ASCII case ignored) is "application/pdf" or an image type other than SVG and
// the text holds only printable ASCII; "application/octet-stream" otherwise.
std::string download_content_type(std::string_view stored);

// The file name of the Content-Disposition header: the stored name without double quotes and
// control characters (C0 and DEL); everything else, non-ASCII too, as stored.
std::string download_file_name(std::string_view stored);

}  // namespace mendavor::mailbox
