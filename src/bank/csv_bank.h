// The CSV statement reader: a bank's CSV export into one statement, through a column mapping
// (a stored bank profile, or the default mapping).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::bank {

// Which column holds what; columns count from 0. The defaults are the default mapping.
struct CsvColumnMapping {
  char delimiter = ',';
  bool has_header = true;
  std::uint64_t date_column = 0;
  std::string date_format = "%Y-%m-%d";
  std::uint64_t amount_column = 1;
  std::uint64_t description_column = 2;
  std::optional<std::uint64_t> counterparty_name_column = 3;
  std::optional<std::uint64_t> counterparty_iban_column = 4;
  std::optional<std::uint64_t> reference_column;
  bool amount_is_signed = true;
  std::optional<std::uint64_t> credit_debit_column;
};

// The values of one line, split at `delimiter` outside double quotes (RFC 4180: a doubled quote
// inside a quoted field is one quote). Each value is trimmed, and quotes left at its ends are
// removed. Appends to `fields` (cleared first), whose strings are reused between lines.
void split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields);

// Success: one statement for `account_iban` with one entry per data line, `source_format` Csv.
// Failure: an Import error "Line N: ..." for the first faulty line; nothing is returned then.
// The file keeps `upload`: its entries' texts point into it. Pure; safe on any bytes and from any
// number of threads.
Result<BankStatementFile> parse_csv_bank(std::string upload, const CsvColumnMapping& mapping,
                                         std::string_view account_iban);

}  // namespace mendavor::bank
