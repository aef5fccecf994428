// The accountant bundle: one company's fiscal year as a ZIP archive for its accountant, with the
// XAF 3.2 audit file, a trial balance (CSV), a Dutch read-me and, when asked, the documents of
// the year's posted bookings. Used by GET /api/v1/exports/accountant (and the bundle mail).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"
#include "exports/export_archive.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::exports {

struct AccountantBundle {
  std::string file_name;  // "accountant-bundle-{company}-{year}.zip"
  std::string bytes;
};

// Writes the archive to `out` in pieces (the audit file and the documents wait in temporary files
// until they are compressed, and the archive is written to one, so memory holds neither): entries "xaf-{year}.xml",
// "proefbalans-{year}.csv", "README.txt", then "documents/{booking id}__{file name}" per document of a posted booking
// of the year (with `include_attachments`; a document that cannot be read or whose name is already in the archive is
// left out). Reads only; the reads share no transaction. Failure: the audit file's errors unchanged (Storage,
// Validation "error.invalid_date|...", Export); the account list's and balances' Storage errors; Storage "attachments:
// ...", "zip: ...", "zip write: ...", "zip finish: ..."; the first failure of `out`. Thread-safe.
Result<void> write_accountant_zip(const ledger::Books& storage, std::string_view company_id, std::int32_t year,
                                  bool include_attachments, const ArchiveSink& out);

// "accountant-bundle-{company}-{year}.zip". Pure.
std::string accountant_bundle_file_name(std::string_view company_id, std::int32_t year);

// The same archive held in memory (a mail's attachment). Failures as write_accountant_zip.
Result<AccountantBundle> build_accountant_zip(const ledger::Books& storage, std::string_view company_id,
                                              std::int32_t year, bool include_attachments);

// `value` with exactly two decimals, further digits cut off (not rounded), a comma for the point,
// a leading "-" when negative (also -0.004 -> "-0,00"). Pure.
std::string format_decimal_comma(const Decimal& value);

// `text` with every "{year}" replaced by the year's decimal text. Pure.
std::string replace_year_placeholder(std::string_view text, std::int32_t year);

}  // namespace mendavor::exports
