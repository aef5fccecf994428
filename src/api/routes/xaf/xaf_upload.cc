// Reading the multipart upload of an audit file.
#include "api/routes/xaf/xaf_upload.h"

#include <fmt/format.h>

#include "http/multipart.h"

namespace mendavor::api::xaf_routes {

Result<std::string> read_upload(std::string_view body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(DomainError::import_error(
        fmt::format("Failed to read upload: the body is larger than {} bytes", kMaxUploadBytes)));
  }
  http::MultipartReader reader(body, std::move(boundary));
  std::string upload;
  while (auto part = reader.next()) upload.append(part->body);
  if (reader.failed()) return fail(DomainError::import_error("Failed to read upload: " + reader.error()));
  if (upload.empty()) return fail(DomainError::import_error("No file uploaded"));
  return upload;
}

}  // namespace mendavor::api::xaf_routes
