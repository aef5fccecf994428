// Receipt field extraction from recognised text: date, total, VAT rate and amount, subtotal and a
// guess of the supplier. Dutch and English receipts; day-first dates; decimal commas and points.
#pragma once

#include "decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pirvo {

class JsonWriter;

struct ParsedReceipt {
  std::optional<std::string> date;  // "%Y-%m-%d"
  std::optional<Decimal> total;
  std::optional<Decimal> vat_amount;
  std::optional<uint8_t> vat_rate;  // a whole percentage below 31
  std::optional<Decimal> subtotal;
  std::optional<std::string> supplier_guess;
  std::optional<std::string> total_note;  // why `total` is empty
  std::optional<std::string> vat_note;    // why `vat_amount` is empty
  std::string raw_text;
};

// Never fails: a field that cannot be found stays empty. Thread-safe (no shared state).
ParsedReceipt parse_receipt(std::string_view text);

// The last amount with exactly two decimals in the line ("1.234,56", "-12,50"), or nothing.
std::optional<Decimal> last_amount_in_line(std::string_view line);

struct AmountAt {
  Decimal value;
  size_t start;  // where its run of digits, separators and "-" starts in the line
};
// Every amount of the line, from left to right.
std::vector<AmountAt> amounts_in_line(std::string_view line);

struct DigitRun {
  uint64_t value;
  size_t end;
};
// The ASCII digits at `pos` (at most `most` of them); nothing when fewer than `least` are there.
std::optional<DigitRun> read_digit_run(std::string_view text, size_t pos, size_t least, size_t most);

// Writes the record's JSON object, members in declared order, decimals as strings.
void write_parsed_receipt(JsonWriter& out, const ParsedReceipt& receipt);

}  // namespace pirvo
