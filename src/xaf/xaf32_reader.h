// The XAF 3.2 reader: an uploaded audit file into a ParsedAuditFile, in three stages: the text
// and its namespace declaration are checked, the XML is taken apart into the records of
// xaf32_records.h, and the records are converted (trimmed texts, dates, decimals, enums).
#pragma once

#include <string_view>

#include "core/result.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// The bytes are read in the encoding the XML declaration names (xml/encoding.h); bytes that claim
// UTF-8, or name nothing, but are not UTF-8 are read as Windows-1252 and the result's
// `encoding_fallback` says so. Whatever the published schema allows reads: its ten journal types
// (G, T, Y and Z and a missing type as memorial journals), mixed accounts (as balance accounts),
// the numbers of bookings and lines as text (booking_numbers.h), a fiscalYear that is no integer
// (the year of startDate), dates with a time zone, absent blocks and repeated addresses.
// Success: the parse result, owning all its texts. Failure: an Import error, the first fault
// met, with one of the texts
//   "Failed to read XAF file: the encoding '{name}' is not supported; ..."
//   "Not a valid XAF 3.2 file: missing namespace declaration 'http://www.auditfiles.nl/XAF/3.2'"
//   "XAF parse error: {the record reading's text}"
//   "Unknown account type '{accTp}' for account {accID}", "Invalid date '{text}': {reason}",
//   "Unknown journal type '{jrnTp}' for journal {jrnID}",
//   "Invalid amount '{amnt}': {reason}", "Unknown amount type '{amntTp}' on line {nr}",
//   "Invalid totalDebit: {reason}", "Invalid totalCredit: {reason}";
// nothing of the file is returned then. Pure and thread-safe; safe on any bytes (no DTD, no
// entities, no network, bounded depth).
Result<ParsedAuditFile> read_xaf32(std::string_view bytes);

// read_xaf32 handing the bookings on to `stream` while it reads, as far as it can: once the
// header, the company name, the relations, the ledger accounts (all of a known type) and the VAT
// codes are read, each booking whose journal's jrnID came before it goes to `stream` in file
// order. The first booking that cannot go (its journal's jrnID comes after it, say) and every one
// after it stay in the result's `transactions`, which then follow the handed-on ones. After a
// booking fails its conversion nothing more is handed on. The outcome (the result's other parts,
// the failure and its text, which fault wins) is read_xaf32's; on failure, whatever was handed on
// is void. The stream's calls are made on the reading thread.
Result<ParsedAuditFile> read_xaf32(std::string_view bytes, BookingStream& stream);

}  // namespace mendavor::xaf
