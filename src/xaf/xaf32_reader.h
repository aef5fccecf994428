// The XAF 3.2 reader: an uploaded audit file into a ParsedAuditFile, in three stages: the text
// and its namespace declaration are checked, the XML is taken apart into the records of
// xaf32_records.h, and the records are converted (trimmed texts, dates, decimals, enums).
#pragma once

#include <string_view>

#include "core/result.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// Success: the parse result, owning all its texts. Failure: an Import error, the first fault
// met, with one of the texts
//   "Failed to read XAF file: stream did not contain valid UTF-8"
//   "Not a valid XAF 3.2 file: missing namespace declaration 'http://www.auditfiles.nl/XAF/3.2'"
//   "XAF parse error: {the record reading's text}"
//   "Unknown account type '{accTp}' for account {accID}", "Invalid date '{text}': {reason}",
//   "Unknown journal type '{jrnTp}' for journal {jrnID}", "Invalid transaction nr '{nr}': {reason}",
//   "Invalid amount '{amnt}': {reason}", "Unknown amount type '{amntTp}' on line {nr}",
//   "Invalid totalDebit: {reason}", "Invalid totalCredit: {reason}";
// nothing of the file is returned then. Pure and thread-safe; safe on any bytes (no DTD, no
// entities, no network, bounded depth).
Result<ParsedAuditFile> read_xaf32(std::string_view bytes);

}  // namespace mendavor::xaf
