// Reading the multipart upload of an audit file.
#include "api/routes/xaf/xaf_upload.h"

#include <fmt/format.h>

#include "crypto/digest.h"
#include "http/multipart.h"

namespace mendavor::api::xaf_routes {

Result<Upload> read_upload(std::string_view body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(DomainError::import_error(
        fmt::format("Failed to read upload: the body is larger than {} bytes", kMaxUploadBytes)));
  }
  http::MultipartReader reader(body, std::move(boundary));
  Upload upload;
  crypto::Sha256Stream digest;
  while (auto part = reader.next()) {
    upload.bytes.append(part->body);
    digest.add(part->body);
    if (!upload.file_name && part->filename && !part->filename->empty()) upload.file_name = std::move(part->filename);
  }
  if (reader.failed()) return fail(DomainError::import_error("Failed to read upload: " + reader.error()));
  if (upload.bytes.empty()) return fail(DomainError::import_error("No file uploaded"));
  upload.sha256 = digest.hex();
  return upload;
}

}  // namespace mendavor::api::xaf_routes
