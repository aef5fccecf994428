// The file part of an import request.
#include "api/routes/imports/csv_upload.h"

#include "http/multipart.h"

namespace mendavor::api::import_routes {

Result<imports::CsvRows> read_csv_upload(std::string_view body, std::string boundary) {
  http::MultipartReader reader(body, std::move(boundary));
  while (auto part = reader.next()) {
    if (part->name == "file") return imports::read_csv_text(part->body);
  }
  if (reader.failed()) return fail(DomainError::validation("multipart: " + reader.error()));
  return fail(DomainError::validation("error.no_csv_uploaded"));
}

}  // namespace mendavor::api::import_routes
