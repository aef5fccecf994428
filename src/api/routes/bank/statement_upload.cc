// Reading the upload of a bank statement.
#include "api/routes/bank/statement_upload.h"

#include <cstring>
#include <vector>

#include "http/multipart.h"

namespace mendavor::api::bank_routes {

Result<StatementUpload> read_statement_upload(std::string body, std::string boundary) {
  // Where each part's content lies in the body; the reader's views are given up before the body
  // is changed.
  struct Span {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Span> contents;
  StatementUpload upload;
  {
    // A statement may be split into many parts; the reader's own cap still bounds their number.
    http::MultipartReader reader(body, std::move(boundary), http::MultipartLimits{.max_parts = 1000});
    while (auto part = reader.next()) {
      upload.filename = part->filename.value_or("");
      contents.push_back({static_cast<std::size_t>(part->body.data() - body.data()), part->body.size()});
    }
    if (reader.failed()) return fail(DomainError::import_error("Upload error: " + reader.error()));
  }
  // Joined in place: each content moves up behind the ones before it, never past where it lies,
  // so the file takes no memory beyond the request body's.
  std::size_t joined = 0;
  for (const Span& content : contents) {
    std::memmove(body.data() + joined, body.data() + content.offset, content.size);
    joined += content.size;
  }
  body.resize(joined);
  if (body.empty()) return fail(DomainError::import_error("No file uploaded"));
  upload.bytes = std::move(body);
  return upload;
}

}  // namespace mendavor::api::bank_routes
