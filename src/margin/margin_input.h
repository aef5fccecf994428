// Reading the dates and prices that clients send to the margin routes, with the refusals the
// client sees. Pure functions; thread-safe.
#pragma once

#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::margin {

// A price sent by a client has at most this many digits before the point, so that no margin,
// booking amount or total of a year's goods can leave the decimal range.
inline constexpr int kMaxPriceDigits = 18;

// `text` read with "%Y-%m-%d" (2024-02-30 and 31-12-2024 are not dates). Failure: Validation
// "error.margin.invalid_date".
Result<Date> parse_margin_date(std::string_view text);

// `text` read as a plain decimal ("12,50" is not one; zero and negative prices are). Failure:
// Validation "Invalid {field}", also for a price of more than kMaxPriceDigits integer digits.
Result<Decimal> parse_price(std::string_view text, std::string_view field);

}  // namespace mendavor::margin
