// parse_receipt_text: the receipt fields of a plain text (what OCR read on an image, or a PDF's
// text layer): the document's date (not its due date), the total, the VAT amount and rate, the subtotal and a guess of
// the supplier. Keyword and pattern heuristics for Dutch receipts, with a few English keywords.
//
// Pure functions of their input; thread-safe; they never fail (what is not found stays empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"

namespace mendavor::json {
class Writer;
}

namespace mendavor::ocr_client {

struct ParsedReceipt {
  std::optional<std::string> date;  // "%Y-%m-%d"
  std::optional<Decimal> total;     // amounts always carry two decimals
  std::optional<Decimal> vat_amount;
  std::optional<std::uint8_t> vat_rate;  // 0..30
  std::optional<Decimal> subtotal;       // total - vat_amount, only when above zero
  std::optional<std::string> supplier_guess;
  std::optional<std::string> total_note;  // why `total` is empty
  std::optional<std::string> vat_note;    // why `vat_amount` is empty
  std::string raw_text;
};

ParsedReceipt parse_receipt_text(std::string_view text);

// The last amount of one line: a run of digits, ',', '.' and '-' of at least three characters
// whose last separator is followed by exactly two digits ("1.234,56" -> 1234.56).
std::optional<Decimal> last_amount_in_line(std::string_view line);

struct AmountAt {
  Decimal value;
  std::size_t start = 0;  // where its run of digits, separators and "-" starts in the line
};
// Every amount of the line, from left to right.
std::vector<AmountAt> amounts_in_line(std::string_view line);

struct DigitRun {
  std::uint32_t value = 0;
  std::size_t end = 0;  // the position after the last digit read
};
// At most `most` ASCII digits at `pos`; nothing when fewer than `least` are there.
std::optional<DigitRun> read_digit_run(std::string_view text, std::size_t pos, std::size_t least, std::size_t most);

// Writes the nine members of the receipt (date, total, vat_amount, vat_rate, subtotal,
// supplier_guess, total_note, vat_note, raw_text) into the object `writer` is in; amounts as JSON
// strings, absent fields as null.
void write_receipt_members(json::Writer& writer, const ParsedReceipt& receipt);

}  // namespace mendavor::ocr_client
