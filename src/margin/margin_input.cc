// The margin routes' readers of dates and prices.
#include "margin/margin_input.h"

#include <fmt/format.h>

namespace mendavor::margin {

Result<Date> parse_margin_date(std::string_view text) {
  auto date = parse_date(text, "%Y-%m-%d");
  if (!date) return fail(DomainError::validation("error.margin.invalid_date"));
  return *date;
}

Result<Decimal> parse_price(std::string_view text, std::string_view field) {
  // Ten to the power kMaxPriceDigits, built on the first call and kept.
  static const Decimal kLimit = [] {
    __int128 limit = 1;
    for (int i = 0; i < kMaxPriceDigits; ++i) limit *= 10;
    return Decimal::from_parts(limit, 0);
  }();
  auto price = Decimal::parse_plain(text);
  // abs() bounds both signs alike: 999999999999999999 and its negative are within the limit,
  // 1000000000000000000 is refused. An empty result must be caught first, as it has no value to
  // compare.
  if (!price || price->abs() >= kLimit) return fail(DomainError::validation(fmt::format("Invalid {}", field)));
  return *price;
}

}  // namespace mendavor::margin
