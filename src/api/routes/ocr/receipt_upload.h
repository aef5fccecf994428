// The upload of POST /api/v1/ocr/extract: the first multipart part that carries a byte, under the
// last file name met up to it ("upload.png" when none), whatever the parts are named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/server.h"

namespace mendavor::api::ocr_routes {

// The request body limit of the route (2 MiB). A larger body reaches the handler cut short, and
// read_receipt_upload refuses it.
inline constexpr std::uint64_t kMaxUploadBytes = 2 * 1024 * 1024;
inline constexpr http::BodyLimit kUploadLimit{kMaxUploadBytes, http::BodyLimit::Exceeded::deliver};

struct ReceiptUpload {
  std::string_view content;  // a view into the request body
  std::string filename;
};

// Failure: Import "upload error: {reason}" when the body was over the limit (`over_limit`) or the
// parts cannot be read, "No file uploaded" when no part carries a byte.
Result<ReceiptUpload> read_receipt_upload(std::string_view body, bool over_limit, std::string boundary);

}  // namespace mendavor::api::ocr_routes
