// A small exact decimal for receipt amounts: a 96-bit coefficient with a scale of 0 to 28.
// The service needs only parsing, subtraction, comparison and the plain text form.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pirvo {

class Decimal {
 public:
  Decimal() = default;

  // Reads an optional leading "-", digits and at most one "." followed by digits; nothing else.
  // Nothing when the text does not have that form or the value does not fit 96 bits.
  static std::optional<Decimal> parse(std::string_view text);

  // Exact difference (sum) at the larger scale; nothing when it would not fit 96 bits.
  std::optional<Decimal> minus(const Decimal& other) const;
  std::optional<Decimal> plus(const Decimal& other) const;

  // value * numerator / denominator, rounded half away from zero to two decimals; nothing when
  // the denominator is 0 or the result would not fit 96 bits.
  std::optional<Decimal> times_ratio_to_cents(uint16_t numerator, uint16_t denominator) const;

  Decimal abs() const { return Decimal(coefficient_ < 0 ? -coefficient_ : coefficient_, scale_); }
  Decimal negated() const { return Decimal(-coefficient_, scale_); }

  // Plain form: optional "-", digits, and exactly `scale` decimals after a ".".
  std::string to_string() const;

  bool is_positive() const { return coefficient_ > 0; }
  bool is_negative() const { return coefficient_ < 0; }
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

 private:
  Decimal(__int128 coefficient, int scale) : coefficient_(coefficient), scale_(scale) {}
  __int128 coefficient_ = 0;
  int scale_ = 0;
};

}  // namespace pirvo
