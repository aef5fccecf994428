// The CLAIR reader: the older Dutch audit-file dialect into the same ParsedAuditFile as XAF 3.2.
// The bytes are taken as UTF-8 or ISO-8859-1, taken apart into the records of clair_records.h, and
// converted (trimmed texts, dates, decimals, journal kinds, one amount with a side per line, and
// the periods derived from the bookings).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// Success: the parse result, owning all its texts; no VAT codes, no bank accounts, every booking
// in a period from 1 to 12, the periods derived from the bookings and sorted by number.
// Failure: an Import error with the first fault met, one of
//   "CLAIR parse error: {the record reading's text}", "Invalid fiscalYear: {reason}",
//   "Invalid date '{text}': {reason}", "Invalid CLAIR transactionID '{id}': {reason}",
//   "Invalid CLAIR recordID '{id}': {reason}", "Invalid debitAmount '{text}': {reason}",
//   "Invalid creditAmount '{text}': {reason}", "Invalid totalDebit: {reason}",
//   "Invalid totalCredit: {reason}".
// A journal type outside the known table reads as a memorial journal: real files carry free
// texts there ("Transactions", "Inkoopboek"). Pure and thread-safe; safe on any bytes.
Result<ParsedAuditFile> read_clair(std::string_view bytes);

// The month (1..12) that a booking's `period` text names by its last one or two characters
// ("2023-05", "P05", "05", "5", "+5"); nothing for any other text ("13", "00", "-5", "mei",
// "Periode 5").
std::optional<std::uint8_t> clair_period_month(std::string_view text);

}  // namespace mendavor::xaf
