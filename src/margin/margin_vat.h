// The arithmetic of the margin scheme: the VAT contained in a margin, the reading of a stored
// price, and totals that cannot overflow. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "core/decimal.h"

namespace mendavor::margin {

struct MarginVat {
  Decimal margin;         // sale minus purchase, exact, never rounded
  Decimal vat_on_margin;  // 0 unless the margin is positive
  friend bool operator==(const MarginVat&, const MarginVat&) = default;
};

// The margin of a good and the VAT it contains at the fixed rate of 21 % (not taken from the VAT
// codes): net = margin / 1.21 rounded to 2 decimals, VAT = margin - net rounded to 2 decimals,
// both half to even; rounding never pads (a margin of 121 gives "21", of 121.00 "21.00"). A margin
// of zero or below carries VAT 0: a loss is never a negative VAT. Nothing when the margin leaves
// the decimal range (prices written through the API never get there, see kMaxPriceDigits).
std::optional<MarginVat> compute_margin_vat(const Decimal& purchase_price, const Decimal& sale_price);

// A price as stored: the text read as a plain decimal, untrimmed; a text that is not one counts
// as 0, so a damaged row never fails a read.
Decimal read_stored_price(std::string_view text);

// Adds `amount` to `total`. A sum that would leave the decimal range (only possible with prices
// written by other means than the API) leaves `total` as it was and logs a warning.
void add_to_total(Decimal& total, const Decimal& amount);

}  // namespace mendavor::margin
