// The range checks of the values a create or an update stores: years, days, percentages, amounts,
// dates and the names an enum field takes. Every route checks a value it stores with these before
// it writes anything, so a value the rest of the system cannot use never reaches the database.
//
// A refusal is Validation with an error key naming the field and the value sent, and the range:
//   "error.value.out_of_range|field={f}&value={v}&min={lowest}&max={highest}"  (min or max left
//      out when that end is open; `max_field` names the field the highest allowed value comes from)
//   "error.value.not_allowed|field={f}&value={v}&allowed={a},{b},..."
//   "error.value.invalid_date|field={f}&value={v}"   (not a real day written %Y-%m-%d)
//   "error.value.before|field={f}&value={v}&min={earliest}&min_field={other field}"
//   "error.value.not_a_number|field={f}&value={v}"
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor {

// The years the books can hold: those of the fiscal years a booking may carry, and so of every
// date a create or update stores.
inline constexpr std::int32_t kFirstBookYear = 1900;
inline constexpr std::int32_t kLastBookYear = 9999;

// `value` within min..max (both included).
Result<void> require_in_range(std::string_view field, std::int64_t value, std::int64_t min, std::int64_t max);

// A year of the books (kFirstBookYear..kLastBookYear).
Result<void> require_book_year(std::string_view field, std::int64_t year);

// A day of the month, 1..31.
Result<void> require_day_of_month(std::string_view field, std::int64_t day);

// `value` at least `min` (an amount or price: at least zero).
Result<void> require_at_least(std::string_view field, const Decimal& value, const Decimal& min);

// `value` at most `max`, which is the value of the field `max_field`.
Result<void> require_at_most(std::string_view field, const Decimal& value, const Decimal& max,
                             std::string_view max_field);

// A percentage, 0..100.
Result<void> require_percentage(std::string_view field, const Decimal& value);

// `value` is exactly one of `allowed` (byte for byte).
Result<void> require_one_of(std::string_view field, std::string_view value,
                            std::initializer_list<std::string_view> allowed);

// The day `text` names, written %Y-%m-%d, in a year of the books.
Result<Date> require_book_date(std::string_view field, std::string_view text);

// A year of the books for a date already read.
Result<void> require_book_date(std::string_view field, const Date& date);

// `value` on or after `earliest`, the date of the field `earliest_field`.
Result<void> require_not_before(std::string_view field, const Date& value, std::string_view earliest_field,
                                const Date& earliest);

// `text` read as a signed 64-bit whole number (an optional sign, then digits).
Result<std::int64_t> require_whole_number(std::string_view field, std::string_view text);

// `text` read as a decimal.
Result<Decimal> require_decimal(std::string_view field, std::string_view text);

}  // namespace mendavor
