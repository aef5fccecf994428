// Telling CLAIR from XAF 3.2 by the file's beginning, and handing the upload to its reader.
#include "xaf/audit_file_reader.h"

#include <algorithm>

#include "json/utf8.h"
#include "xaf/clair_reader.h"
#include "xaf/xaf32_reader.h"

namespace mendavor::xaf {
namespace {

// How much of the file's beginning the dialect test looks at.
constexpr std::size_t kSniffBytes = 2048;

}  // namespace

bool is_clair(std::string_view text) {
  std::size_t end = std::min(text.size(), kSniffBytes);
  // Cut back to the start of a character split by the limit.
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string_view head = text.substr(0, end);
  return head.find("<auditfileVersion>CLAIR") != std::string_view::npos ||
         head.find("CLAIR2.") != std::string_view::npos;
}

namespace {

// Whether the upload is a CLAIR file, by its beginning with every ill-formed UTF-8 part replaced.
bool is_clair_upload(std::string_view bytes) {
  return is_clair(json::utf8_lossy(bytes.substr(0, std::min(bytes.size(), kSniffBytes))));
}

}  // namespace

Result<ParsedAuditFile> parse_audit_file(std::string_view bytes) {
  if (is_clair_upload(bytes)) return read_clair(bytes);
  return read_xaf32(bytes);
}

Result<ParsedAuditFile> parse_audit_file(std::string_view bytes, BookingStream& stream) {
  if (is_clair_upload(bytes)) return read_clair(bytes);
  return read_xaf32(bytes, stream);
}

AuditFileOverview overview_of(const ParsedAuditFile& file) {
  return {file.header.fiscalYear,   file.company_name,           file.header.startDate, file.header.endDate,
          file.transactions.size(), file.ledger_accounts.size(), file.relations.size(), file.encoding_fallback};
}

}  // namespace mendavor::xaf
