// Exact decimal numbers for amounts, rates and exchange rates.
//
// A Decimal is a signed 96-bit coefficient with a scale of 0..28 (the number of fraction digits),
// kept in a 128-bit integer. Arithmetic is exact where the result fits:
//   - a sum or difference carries the larger scale of its operands (100.00 + 0.5 = 100.50);
//   - a product carries the sum of the scales (1.5 * 2.25 = 3.375);
//   - a quotient carries the fewest fraction digits that hold it exactly, but at least the
//     dividend's scale minus the divisor's (never below zero): 2541.00 / 121 = 21.00, 10 / 4 = 2.5;
//     a quotient that does not end carries as many digits as fit (1 / 3 = 0.333...3, 28 digits).
// When a result would need more than 96 bits or 28 fraction digits it is rounded half-to-even to
// fewer fraction digits; when even the integer part does not fit, the checked_* forms return
// nothing and the operators throw DecimalOverflow.
//
// Two decimals compare equal by value (2.5 == 2.50); the text form keeps the scale ("121.00").
// Values are plain, trivially copyable and thread-compatible.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace mendavor {

// Thrown by the arithmetic operators on overflow or division by zero; checked_* never throw.
class DecimalOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

class Decimal {
 public:
  static constexpr int kMaxScale = 28;

  constexpr Decimal() = default;
  // An integer with scale 0. Integers beyond 96 bits are not representable; callers pass amounts.
  constexpr Decimal(std::int64_t value) : mantissa_(value) {}  // NOLINT(google-explicit-constructor)

  // mantissa / 10^scale. REQUIRES: |mantissa| < 2^96 and 0 <= scale <= 28; anything else throws
  // std::out_of_range rather than producing a value the arithmetic cannot handle.
  static Decimal from_parts(__int128 mantissa, int scale);

  // Parses plain notation: optional sign, digits, at most one point ("-12.50", ".5", "7.").
  // Underscores are accepted between digits. Failure returns the parser's reason text, one of
  // "Invalid decimal: empty", "... no digits found", "... unknown character", "... two decimal
  // points", "... must start lead with a number", "... overflow from too many digits",
  // "... overflow from mantissa after rounding". More than 28 fraction digits are rounded.
  static std::expected<Decimal, std::string> parse(std::string_view text);
  // The one form amounts travel in through the API: an optional minus, digits, and optionally a
  // point followed by digits ("-12.50", "7"). No plus sign, exponent, underscore or bare point,
  // so that every client writes an amount the same way and means the same value by it. Failure:
  // "Invalid decimal: not plain notation", or parse's reason for text of that form.
  static std::expected<Decimal, std::string> parse_plain(std::string_view text);

  // Plain notation with exactly scale() fraction digits; zero never carries a minus sign.
  std::string to_string() const;
  // The to_string() text written to `out` without allocating; returns the end of the text.
  // `out` needs room for kMaxTextLength characters (sign, 29 digits, point).
  static constexpr int kMaxTextLength = 31;
  char* to_chars(char* out) const;

  __int128 mantissa() const { return mantissa_; }
  int scale() const { return scale_; }
  bool is_zero() const { return mantissa_ == 0; }
  bool is_negative() const { return mantissa_ < 0; }
  bool is_positive() const { return mantissa_ > 0; }

  Decimal abs() const;
  Decimal operator-() const;

  // In the rounding functions below `decimals` is taken as 0 when negative and 28 when larger.
  // Rounds half to even to `decimals` fraction digits; a value with fewer digits is unchanged
  // (rounding never pads).
  Decimal round_dp(int decimals) const;
  // Rounds half away from zero (the "commercial" rounding some formats prescribe).
  Decimal round_dp_half_away(int decimals) const;
  // Drops fraction digits beyond `decimals` without rounding.
  Decimal trunc_dp(int decimals) const;
  // Exactly `decimals` fraction digits: pads with zeros or rounds half to even. Throws
  // DecimalOverflow when the padded coefficient would not fit in 96 bits.
  Decimal rescaled(int decimals) const;
  // The same value with trailing fraction zeros removed (2.50 -> 2.5, 100 -> 100).
  Decimal normalized() const;

  std::optional<Decimal> checked_add(const Decimal& other) const;
  std::optional<Decimal> checked_sub(const Decimal& other) const;
  std::optional<Decimal> checked_mul(const Decimal& other) const;
  // Nothing on division by zero or overflow.
  std::optional<Decimal> checked_div(const Decimal& other) const;

  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  Decimal operator/(const Decimal& other) const;
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
  Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

  // Comparison by value, whatever the scales.
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

  // Hash consistent with ==: 2.5 and 2.50 hash alike.
  std::size_t hash() const;

  // Nearest double; only for statistics and display, never for amounts.
  double to_double() const;

 private:
  struct Unchecked {};
  // For results already known to satisfy the invariants.
  constexpr Decimal(__int128 mantissa, int scale, Unchecked)
      : mantissa_(mantissa), scale_(static_cast<std::uint8_t>(scale)) {}

  __int128 mantissa_ = 0;
  std::uint8_t scale_ = 0;
};

}  // namespace mendavor

template <>
struct std::hash<mendavor::Decimal> {
  std::size_t operator()(const mendavor::Decimal& d) const noexcept { return d.hash(); }
};

// fmt::format("{}", d) gives d.to_string(); width, fill and alignment work as for strings.
template <>
struct fmt::formatter<mendavor::Decimal> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const mendavor::Decimal& d, FormatContext& ctx) const -> decltype(ctx.out()) {
    char text[mendavor::Decimal::kMaxTextLength];
    char* end = d.to_chars(text);
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(text, end - text), ctx);
  }
};
