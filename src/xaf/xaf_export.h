// The XAF export of one company's year: its master data and its posted bookings of the year,
// written as an XAF 3.2 file. Used by GET /api/v1/xaf/export and by the accountant ZIP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "xaf/xaf_writer.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::xaf {

// The whole file, owned by the caller. It holds all of the company's relations, ledger accounts
// and VAT codes, the periods of `year`, and per journal (in id order; journals without such
// bookings left out) the posted bookings of fiscal year `year`, highest number first, with their
// lines; header dates the first and last day of fiscal year `year` (ledger::fiscal_year_span:
// 1 April and 31 March of the next year for a year from April), `curCode` the setting
// "default_currency" (else "EUR"), `dateCreated` today's local date, and the company's name (its
// id when it has none). Nothing is written to the database; the year's bookings are read in one
// read transaction, the master data before it. Before a byte is written the whole file is
// checked (export_check.h): a posted booking of the year in a journal without a row, a line on an
// account without a ledger row or naming a relation that does not exist, a stored value that
// does not read, or a value the XAF 3.2 schema refuses makes no file but an Export error listing
// the first 50 such problems with their count.
// Failure: the first failing read's error (Storage); then Validation
// "error.invalid_date|year={year}&month=1&day=1" for a year the calendar cannot hold; then Export
// from the check, or from the writer. Thread-safe.
Result<std::string> build_xaf_export(const ledger::Books& storage, std::string_view company_id, std::int32_t year);

// The same file handed to `out` piece by piece (about 256 KiB at a time) while only the master
// data and a slice of bookings are held: a first pass over the year's bookings checks them and
// counts the totals, a second writes them. `out` gets nothing when the check refuses the file.
// Failure: as build_xaf_export, or the first failure of `out` (the file is then unfinished).
Result<void> write_xaf_export(const ledger::Books& storage, std::string_view company_id, std::int32_t year,
                              const XafStreamWriter::Flush& out);

// The export's file name, "{company}_{year}.xaf", fit for a quoted header parameter: a double
// quote, a backslash or a control character (CR and LF above all) of the company id would end the
// quoted text or the header, so each becomes "_".
std::string export_file_name(std::string_view company_id, std::int32_t year);

}  // namespace mendavor::xaf
