// The shared range checks of stored values.
#include "core/value_checks.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace mendavor {
namespace {

// Checks single values against a range, a list, another value or a written form, and gives back
// success or the parsed value. A failed check ends in one helper that joins reason, field and
// value into a Validation text, with any bounds appended as ready-made &name=value pieces. The
// year and day checks go through the general integer range check; the date check on text parses
// first, then applies the check for a parsed date. No state is kept between calls.
DomainError refusal(std::string_view reason, std::string_view field, std::string_view value,
                    std::string_view extra = {}) {
  return DomainError::validation(fmt::format("error.value.{}|field={}&value={}{}", reason, field, value, extra));
}

}  // namespace

Result<void> require_in_range(std::string_view field, std::int64_t value, std::int64_t min, std::int64_t max) {
  if (min <= value && value <= max) return {};
  return fail(refusal("out_of_range", field, std::to_string(value), fmt::format("&min={}&max={}", min, max)));
}

Result<void> require_book_year(std::string_view field, std::int64_t year) {
  return require_in_range(field, year, kFirstBookYear, kLastBookYear);
}

Result<void> require_day_of_month(std::string_view field, std::int64_t day) {
  return require_in_range(field, day, 1, 31);
}

Result<void> require_at_least(std::string_view field, const Decimal& value, const Decimal& min) {
  if (value >= min) return {};
  return fail(refusal("out_of_range", field, value.to_string(), fmt::format("&min={}", min.to_string())));
}

Result<void> require_at_most(std::string_view field, const Decimal& value, const Decimal& max,
                             std::string_view max_field) {
  if (value <= max) return {};
  return fail(refusal("out_of_range", field, value.to_string(),
                      fmt::format("&max={}&max_field={}", max.to_string(), max_field)));
}

Result<void> require_percentage(std::string_view field, const Decimal& value) {
  // The refusal below spells out the same two bounds as literal text, so a change to one must be
  // made in the other.
  if (Decimal(0) <= value && value <= Decimal(100)) return {};
  return fail(refusal("out_of_range", field, value.to_string(), "&min=0&max=100"));
}

Result<void> require_one_of(std::string_view field, std::string_view value,
                            std::initializer_list<std::string_view> allowed) {
  // An empty list refuses every value. The refusal lists the choices in the order given, joined by
  // commas.
  if (std::ranges::find(allowed, value) != allowed.end()) return {};
  return fail(refusal("not_allowed", field, value, fmt::format("&allowed={}", fmt::join(allowed, ","))));
}

Result<Date> require_book_date(std::string_view field, std::string_view text) {
  auto date = parse_date(text, "%Y-%m-%d");
  // Text that does not parse is invalid_date, while a date that parses but lies outside the book
  // years, such as 1899-12-31, is refused as out_of_range by the overload below.
  if (!date) return fail(refusal("invalid_date", field, text));
  TRY(require_book_date(field, *date));
  return *date;
}

Result<void> require_book_date(std::string_view field, const Date& date) {
  // Comparing the year is enough, because the range runs from 1 January of the first year to 31
  // December of the last.
  const int year = int(date.year());
  if (kFirstBookYear <= year && year <= kLastBookYear) return {};
  return fail(refusal("out_of_range", field, format_date(date),
                      fmt::format("&min={}-01-01&max={}-12-31", kFirstBookYear, kLastBookYear)));
}

Result<void> require_not_before(std::string_view field, const Date& value, std::string_view earliest_field,
                                const Date& earliest) {
  if (value >= earliest) return {};
  return fail(refusal("before", field, format_date(value),
                      fmt::format("&min={}&min_field={}", format_date(earliest), earliest_field)));
}

Result<std::int64_t> require_whole_number(std::string_view field, std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a minus but no plus, so one leading plus is removed first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Without this test "+-5" would be read as -5 once its plus is gone. "++5" needs no such test,
  // as from_chars stops at the second plus.
  const bool signed_twice = digits.size() < text.size() && digits.starts_with('-');
  // The end check refuses trailing characters, as in "12x". A number beyond 64 bits sets error and
  // is also reported as not_a_number, with the text as it was sent.
  if (digits.empty() || signed_twice || error != std::errc{} || end != digits.data() + digits.size()) {
    return fail(refusal("not_a_number", field, text));
  }
  return number;
}

Result<Decimal> require_decimal(std::string_view field, std::string_view text) {
  auto number = Decimal::parse(text);
  if (!number) return fail(refusal("not_a_number", field, text));
  return *number;
}

}  // namespace mendavor
