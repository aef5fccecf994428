// Reading the receipt of an extract request out of its multipart body.
#include "api/routes/ocr/receipt_upload.h"

#include <fmt/format.h>

#include "http/multipart.h"

namespace mendavor::api::ocr_routes {

Result<ReceiptUpload> read_receipt_upload(std::string_view body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(
        DomainError::import_error(fmt::format("upload error: the body is larger than {} bytes", kMaxUploadBytes)));
  }
  http::MultipartReader reader(body, std::move(boundary));
  std::string filename = "upload.png";
  while (auto part = reader.next()) {
    if (part->filename) filename = *part->filename;
    if (!part->body.empty()) return ReceiptUpload{part->body, std::move(filename)};
  }
  if (reader.failed()) return fail(DomainError::import_error("upload error: " + reader.error()));
  return fail(DomainError::import_error("No file uploaded"));
}

}  // namespace mendavor::api::ocr_routes
