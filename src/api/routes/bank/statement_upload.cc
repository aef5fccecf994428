// Reading the upload of a bank statement.
#include "api/routes/bank/statement_upload.h"

#include "http/multipart.h"

namespace mendavor::api::bank_routes {

Result<StatementUpload> read_statement_upload(std::string body, std::string boundary) {
  StatementUpload upload;
  // A statement may be split into many parts; the reader's own cap still bounds their number.
  auto joined =
      http::join_parts_in_place(body, std::move(boundary), http::MultipartLimits{.max_parts = 1000},
                                [&](const http::MultipartPart& part) { upload.filename = part.filename.value_or(""); });
  if (!joined) return fail(DomainError::import_error("Upload error: " + joined.error()));
  if (body.empty()) return fail(DomainError::import_error("No file uploaded"));
  upload.bytes = std::move(body);
  return upload;
}

}  // namespace mendavor::api::bank_routes
