// Converting an amount between two currencies with the stored exchange rates: the newest rate of
// the asked pair on or before a day, else the inverse of the opposite pair's. There is no route
// through a third currency. Thread-safe (the pool is); reads only.
#pragma once

#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::currency {

inline constexpr int kConversionDecimals = 6;

struct Conversion {
  Decimal amount;
  Decimal rate;
  Decimal converted;
};

// `amount` in `from` expressed in `to` with the rates dated up to `day` (a text comparison):
//  - `from` equal to `to`: rate 1, no lookup;
//  - a direct row: its rate (a text that is no decimal counts as 0) and amount x rate, unrounded;
//  - else an opposite row with a nonzero rate: 1 / rate and the product with that unrounded
//    inverse, both rounded half-even to 6 places (only where they have more).
// Failure: Validation "Invalid amount: {reader's message}"; NotFound("Exchange rate",
// "{from} -> {to}") without a usable row; Validation "error.currency.amount_out_of_range" when
// the product leaves the decimal range; Storage.
Result<Conversion> convert_amount(storage::Pool& pool, std::string_view amount, std::string_view from,
                                  std::string_view to, std::string_view day);

}  // namespace mendavor::currency
