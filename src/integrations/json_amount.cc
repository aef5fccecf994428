// The exact reader of JSON amounts.
#include "integrations/json_amount.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace mendavor::integrations {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// 2^96 - 1, the largest coefficient a Decimal holds.
constexpr unsigned __int128 kMaxCoefficient = (static_cast<unsigned __int128>(1) << 96) - 1;
// An exponent beyond this moves any coefficient out of range (or past 28 fraction digits), so
// reading stops there instead of counting a huge exponent.
constexpr int kExponentBound = 1000;

}  // namespace

std::optional<std::int64_t> read_i64_string(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string_view text = value->as_string();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Read as the magnitude with its sign so that the most negative value fits as well.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), number);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return number;
}

std::optional<Decimal> read_exact_decimal(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

  // The significant digits without leading zeros, and how many digits stood after the point.
  std::string digits;
  int fraction_digits = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (is_digit(c)) {
      any_digit = true;
      if (seen_point) ++fraction_digits;
      if (!(digits.empty() && c == '0')) digits.push_back(c);
      if (digits.size() > 40) return std::nullopt;  // beyond any 96-bit coefficient
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;

  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponent_negative = text[pos++] == '-';
    if (pos == text.size()) return std::nullopt;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
      if (exponent > kExponentBound) {
        // Zero stays zero whatever the exponent; anything else leaves the range.
        if (!digits.empty()) return std::nullopt;
        exponent = kExponentBound;
      }
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (pos != text.size()) return std::nullopt;

  if (digits.empty()) return Decimal(0);  // zero, whatever its sign or scale
  int scale = fraction_digits - exponent;
  if (scale > Decimal::kMaxScale) return std::nullopt;
  for (; scale < 0; ++scale) {
    digits.push_back('0');
    if (digits.size() > 40) return std::nullopt;
  }
  unsigned __int128 coefficient = 0;
  for (char c : digits) {
    coefficient = coefficient * 10 + static_cast<unsigned>(c - '0');
    if (coefficient > kMaxCoefficient) return std::nullopt;
  }
  const auto signed_coefficient = static_cast<__int128>(coefficient);
  return Decimal::from_parts(negative ? -signed_coefficient : signed_coefficient, scale);
}

std::optional<Decimal> read_json_amount(const json::Value& value) {
  if (value.is_number()) return read_exact_decimal(value.as_number().text);
  if (value.is_string()) return read_exact_decimal(value.as_string());
  return std::nullopt;
}

}  // namespace mendavor::integrations
