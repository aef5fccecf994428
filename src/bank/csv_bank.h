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
  // The bank's preamble: lines before the header line (or before the data without a header).
  std::size_t skip_lines = 0;
  // The separator follows the user's settings at the bank: ';' or ',', whichever the first line
  // read holds more often outside quotes; `delimiter` is then not used.
  bool detect_delimiter = false;
  // Columns found by the header line's names where the bank's layout varies, as
  // "date=Date;amount=Amount;...": keys date, amount, description, counterparty_name,
  // counterparty_iban, reference and credit_debit; a name the header lacks keeps its column number.
  // The description may name several columns joined by '+' ("description=Omschrijving-1+
  // Omschrijving-2"): their non-empty values are read as one text, joined by a space.
  std::string column_names;
  // Further description columns, found by `column_names` in the header line.
  std::vector<std::uint64_t> more_description_columns;
  // Amounts in either notation ("-1.500,00" and "-1500.00"): the last mark is the decimal one
  // when both appear. Otherwise a comma is read as the decimal point and thousands marks fail.
  bool either_decimal_mark = false;
};

// The values of one line, split at `delimiter` outside double quotes (RFC 4180: a doubled quote
// inside a quoted field is one quote). Each value is trimmed, and quotes left at its ends are
// removed. Appends to `fields` (cleared first), whose strings are reused between lines.
void split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields);

// Success: one statement for `account_iban` with one entry per data line, `source_format` Csv.
// After the preamble, a header line (with `has_header`) that reads as data is data. A later line
// none of whose date and amount columns reads is left out and listed in `skipped_lines`.
// Failure: an Import error "Line N: ..." for the first faulty line; nothing is returned then.
// The file keeps `upload`: its entries' texts point into it. Pure; safe on any bytes and from any
// number of threads.
Result<BankStatementFile> parse_csv_bank(std::string upload, const CsvColumnMapping& mapping,
                                         std::string_view account_iban);

}  // namespace mendavor::bank
