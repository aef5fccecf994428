// Reading an uploaded statement file: the choice of its reader by the requested format, the file
// name and the first lines, the UTF-8 check of the text readers, and the read itself; then its
// import into the company's inbox with the suggestions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

enum class StatementFormat { Camt053, Mt940, Csv };

struct FormatChoice {
  StatementFormat format = StatementFormat::Csv;
  std::string csv_profile;  // for Csv: the profile id to read the file with
};

// The requested `format` ("mt940", "camt053", "csv_<profile>" or a profile id), else guessed from
// the file name's ending and the first lines; anything unrecognised is CSV with profile "csv".
FormatChoice choose_statement_format(const std::optional<std::string>& format, std::string_view filename,
                                     std::string_view bytes);

// Success when `bytes` is well-formed UTF-8; else Import "Invalid UTF-8: ..." naming the byte
// position of the first fault.
Result<void> check_utf8(std::string_view bytes);

// Reads `bytes` (taken over: the entries' texts point into them) with the reader of its format;
// an MT940 or CSV text that is not UTF-8 as Windows-1252 (`read_as_windows_1252`); a CSV file
// with the columns of its profile (without `format`: the built-in profile whose header it starts
// with, named in `csv_profile`) and `account_iban` as the account. The CAMT.053 reader checks
// UTF-8 itself, with its own message. Failure: the reader's; Validation
// "error.bank.csv_layout_unknown|profiles={ids joined by ,}" for a CSV file sent without `format`
// that has no profile's header and reads no line with the default columns; Storage.
Result<BankStatementFile> read_statement_file(storage::Pool& pool, const std::optional<std::string>& format,
                                              std::string_view filename, std::string bytes,
                                              std::string_view account_iban);

// Fills in the suggestions of every entry (suggestions.h) and stages the whole file in one commit
// (staging_store.h: a line staged before is skipped; a failing insert stages nothing).
// Failure: Storage.
Result<void> import_statement_file(storage::Pool& pool, std::string_view company_id, BankStatementFile& file);

}  // namespace mendavor::bank
