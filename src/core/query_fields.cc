// The checked query readers.
#include "core/query_fields.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace mendavor {
namespace {

// '%', '&' and '|' percent-encoded: the sent text can then neither end a parameter nor the key.
std::string echoed(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '%' || c == '&' || c == '|') {
      // "a&b" becomes "a%26b". '%' is encoded too, so a literally sent "%26" comes out as "%2526"
      // and stays distinct from a sent '&'.
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string joined(std::initializer_list<std::string_view> allowed) {
  return fmt::format("{}", fmt::join(allowed, ","));
}

}  // namespace

// `value` alone is encoded. `field` and `allowed` go in as given, so callers must pass text
// without '&' or '|' there.
DomainError query_value_error(std::string_view field, std::string_view value, std::string_view allowed) {
  return DomainError::validation(
      fmt::format("error.query_value|field={}&value={}&allowed={}", field, echoed(value), allowed));
}

// Here `field` is the client's own text and gets encoded, while `use` is the route's and goes in
// unchanged.
DomainError query_field_error(std::string_view field, std::string_view use) {
  return DomainError::validation(fmt::format("error.query_field|field={}&use={}", echoed(field), use));
}

Result<std::optional<Date>> checked_query_date(const std::optional<std::string>& text, std::string_view field) {
  // Absent is a success holding an empty optional. An empty string counts as present and goes on
  // to the parser.
  if (!text) return std::optional<Date>{};
  auto date = parse_date(*text, "%Y-%m-%d");
  // The pattern reads leading blanks and a short year; a date is asked in its one written form.
  if (!date || format_date(*date) != *text) return fail(query_value_error(field, *text, "YYYY-MM-DD"));
  return std::optional<Date>(*date);
}

Result<std::optional<Decimal>> checked_query_decimal(const std::optional<std::string>& text, std::string_view field) {
  if (!text) return std::optional<Decimal>{};
  auto value = Decimal::parse(*text);
  if (!value) return fail(query_value_error(field, *text, "a decimal number"));
  return std::optional<Decimal>(*value);
}

Result<std::string> checked_query_choice(const std::optional<std::string>& text, std::string_view field,
                                         std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  // TRY returns a refusal from this function at once, so a wrong value never reaches the fallback
  // below. The fallback itself is not compared with `allowed`.
  auto chosen = TRY(checked_optional_choice(text, field, allowed));
  return chosen.value_or(std::string(fallback));
}

Result<std::optional<std::string>> checked_optional_choice(const std::optional<std::string>& text,
                                                           std::string_view field,
                                                           std::initializer_list<std::string_view> allowed) {
  if (!text) return std::optional<std::string>{};
  // A present but empty text is refused like any other mismatch, unless `allowed` lists "".
  for (std::string_view choice : allowed) {
    if (choice == *text) return text;
  }
  return fail(query_value_error(field, *text, joined(allowed)));
}

Result<std::int64_t> checked_query_range(std::optional<std::int64_t> value, std::string_view field, std::int64_t min,
                                         std::int64_t max, std::int64_t fallback) {
  auto checked = TRY(checked_optional_range(value, field, min, max));
  return checked.value_or(fallback);
}

Result<std::optional<std::int64_t>> checked_optional_range(std::optional<std::int64_t> value, std::string_view field,
                                                           std::int64_t min, std::int64_t max) {
  // An absent value skips the comparison and is returned still absent, which lets
  // checked_query_range tell it from a number. With 1..52, both 1 and 52 pass, and 53 is refused
  // with value=53 and allowed=1..52.
  if (value && (*value < min || *value > max)) {
    return fail(query_value_error(field, std::to_string(*value), fmt::format("{}..{}", min, max)));
  }
  return value;
}

Result<void> check_sort_fields(const std::optional<std::string>& sort_by, const std::optional<std::string>& sort_dir,
                               std::initializer_list<std::string_view> columns) {
  // Runs before the direction check, so when both fields are wrong the refusal names sort_by. TRY
  // is used for its early return alone; the value it yields is dropped.
  TRY(checked_optional_choice(sort_by, "sort_by", columns));
  TRY(checked_optional_choice(sort_dir, "sort_dir", {"asc", "desc"}));
  return {};
}

Result<void> check_date_order(const std::optional<Date>& from, const std::optional<Date>& to,
                              std::string_view from_field) {
  // Equal dates pass as a range of one day, and a missing side leaves the range open. From
  // 2024-03-02 to 2024-03-01 is refused with value=2024-03-02 and allowed=..2024-03-01.
  if (from && to && *from > *to) {
    return fail(query_value_error(from_field, format_date(*from), ".." + format_date(*to)));
  }
  return {};
}

}  // namespace mendavor
