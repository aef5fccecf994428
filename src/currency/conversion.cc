// The conversion of an amount by the direct rate, else the inverted opposite rate.
#include "currency/conversion.h"

#include <fmt/format.h>

#include "currency/exchange_rates.h"
#include "storage/pool.h"

namespace mendavor::currency {
namespace {

// A stored rate as the conversion reads it: a text that is no decimal counts as 0.
Decimal read_rate(const std::string& text) {
  auto rate = Decimal::parse(text);
  return rate ? *rate : Decimal();
}

Result<Decimal> times(const Decimal& amount, const Decimal& rate) {
  auto product = amount.checked_mul(rate);
  if (!product) return fail(DomainError::validation("error.currency.amount_out_of_range"));
  return *product;
}

}  // namespace

Result<Conversion> convert_amount(storage::Pool& pool, std::string_view amount_text, std::string_view from,
                                  std::string_view to, std::string_view day) {
  auto amount = Decimal::parse(amount_text);
  if (!amount) return fail(DomainError::validation("Invalid amount: " + amount.error()));
  if (from == to) return Conversion{*amount, Decimal(1), *amount};

  if (auto direct = TRY(newest_rate_text(pool, from, to, day))) {
    Decimal rate = read_rate(*direct);
    return Conversion{*amount, rate, TRY(times(*amount, rate))};
  }
  if (auto opposite = TRY(newest_rate_text(pool, to, from, day))) {
    Decimal rate = read_rate(*opposite);
    if (!rate.is_zero()) {
      auto inverse = Decimal(1).checked_div(rate);
      if (!inverse) return fail(DomainError::validation("error.currency.amount_out_of_range"));
      Decimal converted = TRY(times(*amount, *inverse));
      return Conversion{*amount, inverse->round_dp(kConversionDecimals), converted.round_dp(kConversionDecimals)};
    }
  }
  return fail(DomainError::not_found("Exchange rate", fmt::format("{} -> {}", from, to)));
}

}  // namespace mendavor::currency
