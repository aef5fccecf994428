// Reading the upload of a bank statement and choosing its reader.
#include "api/routes/bank/statement_upload.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "bank/text_scan.h"
#include "http/multipart.h"
#include "json/utf8.h"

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

namespace {

// How many lines an MT940 file may carry before its first ":20:": the bank's header lines (one
// line such as "0000 01INGBNL2AXXXX..." or three such as "ABNANL2A", "940", "ABNANL2A").
constexpr int kMt940HeaderLines = 4;

// Whether the content starts as an MT940 file: a SWIFT envelope "{1:", or a ":20:" line after at
// most kMt940HeaderLines untagged header lines. A byte-order mark and blank lines are passed over.
bool starts_as_mt940(std::string_view bytes) {
  if (bytes.starts_with(bank::kUtf8Bom)) bytes.remove_prefix(bank::kUtf8Bom.size());
  for (int header_lines = 0; !bytes.empty();) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bank::trim_ascii(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty()) continue;
    if (line.starts_with("{1:") || line.starts_with(":20:")) return true;
    if (line.starts_with(':') || ++header_lines > kMt940HeaderLines) return false;
  }
  return false;
}

}  // namespace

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
  if (starts_as_mt940(bytes)) return {StatementFormat::Mt940, {}};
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
