// The base-currency conversion of a booking held in memory, just before it is stored: a booking
// in the company's base currency is stored without currency data; one in another currency gets its
// exchange rate and, on each line, the amount in the base currency (`base_amount`).
//
// Rates and amounts are exact decimals; rounding is half to even (0.125 -> 0.12, 0.135 -> 0.14).
// Nothing here writes to the database. Thread-safe (the pool is).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::currency {

// Decimals of a rate derived by inverting a stored one, and of a line's base amount.
inline constexpr int kInverseRateDecimals = 8;
inline constexpr int kBaseAmountDecimals = 2;

// The company's base currency: its `base_currency` setting, else company default's, else "EUR".
// Never fails (a failing lookup counts as no row).
std::string base_currency(storage::Pool& pool, std::string_view company_id);

// True when a booking in `currency` is kept in `base`: the currency is absent, empty, or exactly
// (byte for byte, case-sensitive) the base currency.
bool is_base_currency(const std::optional<std::string>& currency, std::string_view base);

// The value of one unit of `currency` in `base` on `date`: the newest exchange_rates row from
// `currency` to `base` dated on or before `date`; without one, the newest row of the opposite pair,
// inverted to 8 decimals. A row that exists but is not a positive decimal (in either direction)
// makes the rate unusable, and so does an inverse that rounds to zero; a direct row that is
// unusable is not passed over for an inverse one.
// Failure: Validation "error.currency.rate_not_found|currency={currency}&date={%Y-%m-%d}" without
// a usable rate; Storage with the database's text when a lookup fails.
Result<Decimal> find_exchange_rate(storage::Pool& pool, std::string_view currency, std::string_view base,
                                   const Date& date);
// The same inside a transaction the caller holds.
Result<Decimal> find_exchange_rate(storage::DbTransaction& db, std::string_view currency, std::string_view base,
                                   const Date& date);

// 1 / rate rounded half-even to 8 decimals; nothing when the rate is not positive or the result
// rounds to zero.
std::optional<Decimal> invert_rate(const Decimal& rate);

// amount * rate rounded half-even to 2 decimals; nothing when the product leaves the exact-decimal
// range.
std::optional<Decimal> to_base_amount(const Decimal& amount, const Decimal& rate);

// Prepares `booking`'s currency fields for storing, in the base currency of `booking.company_id`:
//  - base currency (is_base_currency): `currency`, `exchange_rate` and every line's `base_amount`
//    become absent, whatever the client sent;
//  - another currency C: the rate is the booking's own `exchange_rate` (it must be positive), else
//    find_exchange_rate; `exchange_rate` becomes the rate, `currency` stays C, and every line
//    without a `base_amount` gets to_base_amount(amount, rate); lines with one keep theirs. A
//    rounding difference between the sides goes onto the largest converted line of the short side.
// Failure (the booking is left as it came; the caller stores nothing):
//  - Validation "error.currency.invalid_rate|currency={C}&rate={rate}" for an own rate of zero or
//    below;
//  - the errors of find_exchange_rate;
//  - Validation "Line {line_nr} base amount is out of range" when a product does not fit.
Result<void> apply_base_currency(storage::Pool& pool, Transaction& booking);

}  // namespace mendavor::currency
