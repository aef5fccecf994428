// Reading the multipart upload of an audit file.
#include "api/routes/xaf/xaf_upload.h"

#include <fmt/format.h>

#include "crypto/digest.h"
#include "http/multipart.h"

namespace mendavor::api::xaf_routes {

// Turns a multipart body into one upload, hashing each part as the reader hands it over. The limit
// comes first, so a body cut short is never parsed.
Result<Upload> read_upload(std::string body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(DomainError::import_error(
        fmt::format("Failed to read upload: the body is larger than {} bytes", kMaxUploadBytes)));
  }
  Upload upload;
  crypto::Sha256Stream digest;
  auto joined = http::join_parts_in_place(body, std::move(boundary), {}, [&](const http::MultipartPart& part) {
    digest.add(part.body);
    // The first non-empty name wins: "", "a.xaf", "b.xaf" give "a.xaf".
    if (!upload.file_name && part.filename && !part.filename->empty()) upload.file_name = part.filename;
  });
  if (!joined) return fail(DomainError::import_error("Failed to read upload: " + joined.error()));
  // Tested after joining, when body holds the parts' contents without their framing.
  if (body.empty()) return fail(DomainError::import_error("No file uploaded"));
  upload.bytes = std::move(body);
  upload.sha256 = digest.hex();
  return upload;
}

}  // namespace mendavor::api::xaf_routes
