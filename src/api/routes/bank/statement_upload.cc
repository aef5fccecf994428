// Reading the upload of a bank statement and choosing its reader.
#include "api/routes/bank/statement_upload.h"

#include <fmt/format.h>

#include "http/multipart.h"
#include "json/utf8.h"

namespace mendavor::api::bank_routes {

Result<StatementUpload> read_statement_upload(std::string_view body, std::string boundary) {
  // A statement may be split into many parts; the reader's own cap still bounds their number.
  http::MultipartReader reader(body, std::move(boundary), http::MultipartLimits{.max_parts = 1000});
  StatementUpload upload;
  while (auto part = reader.next()) {
    upload.filename = part->filename.value_or("");
    upload.bytes.append(part->body);
  }
  if (reader.failed()) return fail(DomainError::import_error("Upload error: " + reader.error()));
  if (upload.bytes.empty()) return fail(DomainError::import_error("No file uploaded"));
  return upload;
}

FormatChoice choose_statement_format(const std::optional<std::string>& format, std::string_view filename,
                                     std::string_view bytes) {
  if (format) {
    if (*format == "mt940") return {StatementFormat::Mt940, {}};
    if (*format == "camt053") return {StatementFormat::Camt053, {}};
    std::string_view id = *format;
    if (id.starts_with("csv_")) id.remove_prefix(4);
    return {StatementFormat::Csv, std::string(id)};
  }
  if (filename.ends_with(".xml") || bytes.starts_with("<?xml")) return {StatementFormat::Camt053, {}};
  if (filename.ends_with(".sta") || filename.ends_with(".mt940")) return {StatementFormat::Mt940, {}};
  if (bytes.starts_with("{1:") || bytes.starts_with(":20:")) return {StatementFormat::Mt940, {}};
  return {StatementFormat::Csv, "csv"};
}

Result<void> check_utf8(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const char* p = begin; p < end;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = json::utf8_sequence_length(p, end);
    if (length == 0) {
      return fail(DomainError::import_error(
          fmt::format("Invalid UTF-8: invalid utf-8 sequence from index {}", static_cast<std::size_t>(p - begin))));
    }
    p += length;
  }
  return {};
}

}  // namespace mendavor::api::bank_routes
