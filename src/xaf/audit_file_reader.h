// The one door through which an uploaded audit file is read: CLAIR or XAF 3.2, told apart by the
// file's beginning, into the same ParsedAuditFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "xaf/import_register.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// The first 2048 bytes of the upload, decoded with every ill-formed UTF-8 part replaced by
// U+FFFD, go to is_clair; yes hands the whole upload to read_clair, no to read_xaf32 (so a file
// that is neither fails as XAF 3.2). Gives that reader's result unchanged: the parse result or an
// Import error. Pure and thread-safe; the result owns its texts, so the upload may go at once.
Result<ParsedAuditFile> parse_audit_file(std::string_view bytes);

// The same, an XAF 3.2 file's bookings handed on to `stream` while it is read (read_xaf32's
// streamed form); a CLAIR file is read whole and hands on nothing.
Result<ParsedAuditFile> parse_audit_file(std::string_view bytes, BookingStream& stream);

// What a look at a file shows before it is imported: its year, company, dates and counts,
// whether it was read as Windows-1252, and (filled by the caller, from import_register.h) the
// earlier import of a company that importing it would be refused for.
struct AuditFileOverview {
  std::int32_t fiscal_year = 0;
  std::string company_name;
  std::string start_date;
  std::string end_date;
  std::uint64_t transactions = 0;
  std::uint64_t ledger_accounts = 0;
  std::uint64_t relations = 0;
  bool encoding_fallback = false;
  std::optional<EarlierImport> already_imported;
};
AuditFileOverview overview_of(const ParsedAuditFile& file);

// True when the first 2048 bytes of `text` (cut back to a character start) hold
// "<auditfileVersion>CLAIR" or "CLAIR2.", byte for byte. Never fails.
bool is_clair(std::string_view text);

}  // namespace mendavor::xaf
