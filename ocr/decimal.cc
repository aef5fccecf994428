// Exact decimal arithmetic for receipt amounts.
#include "decimal.h"

#include <algorithm>

namespace pirvo {
namespace {

constexpr int kMaxScale = 28;
constexpr __int128 kMaxCoefficient = (static_cast<__int128>(1) << 96) - 1;

bool scale_up(__int128& value, int steps) {
  for (int i = 0; i < steps; ++i) {
    if (value > kMaxCoefficient || value < -kMaxCoefficient) return false;
    value *= 10;  // fits: |value| < 2^96 so |value * 10| < 2^100
  }
  return value <= kMaxCoefficient && value >= -kMaxCoefficient;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  __int128 value = 0;
  int scale = 0;
  bool seen_point = false;
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (seen_point) return std::nullopt;
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any_digit = true;
    value = value * 10 + (c - '0');
    if (value > kMaxCoefficient) return std::nullopt;
    if (seen_point && ++scale > kMaxScale) return std::nullopt;
  }
  if (!any_digit) return std::nullopt;
  return Decimal(negative ? -value : value, scale);
}

std::optional<Decimal> Decimal::minus(const Decimal& other) const {
  return plus(Decimal(-other.coefficient_, other.scale_));
}

std::optional<Decimal> Decimal::plus(const Decimal& other) const {
  int scale = std::max(scale_, other.scale_);
  __int128 a = coefficient_;
  __int128 b = other.coefficient_;
  if (!scale_up(a, scale - scale_) || !scale_up(b, scale - other.scale_)) return std::nullopt;
  __int128 sum = a + b;
  if (sum > kMaxCoefficient || sum < -kMaxCoefficient) return std::nullopt;
  return Decimal(sum, scale);
}

std::optional<Decimal> Decimal::times_ratio_to_cents(uint16_t numerator, uint16_t denominator) const {
  if (denominator == 0) return std::nullopt;
  // |coefficient| < 2^96 and numerator * 100 < 2^23, so the product fits; 2^16 * 10^28 < 2^110.
  const __int128 product = coefficient_ * static_cast<__int128>(numerator) * 100;
  __int128 divisor = denominator;
  for (int i = 0; i < scale_; ++i) divisor *= 10;
  __int128 quotient = product / divisor;
  const __int128 remainder = product % divisor;
  if (2 * (remainder < 0 ? -remainder : remainder) >= divisor) quotient += product < 0 ? -1 : 1;
  if (quotient > kMaxCoefficient || quotient < -kMaxCoefficient) return std::nullopt;
  return Decimal(quotient, 2);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  // Compare at the larger scale; 2^96 * 10^28 fits comfortably in no integer, so compare the
  // integer parts first and scale only the remainders.
  __int128 a = coefficient_;
  __int128 b = other.coefficient_;
  int scale = std::max(scale_, other.scale_);
  __int128 pa = 1, pb = 1;
  for (int i = scale_; i > 0; --i) pa *= 10;
  for (int i = other.scale_; i > 0; --i) pb *= 10;
  __int128 ia = a / pa, ib = b / pb;
  if (ia != ib) return ia <=> ib;
  __int128 ra = a % pa, rb = b % pb;
  // Remainders are below 10^28 in magnitude; bring both to `scale` decimals (still below 10^28).
  for (int i = scale_; i < scale; ++i) ra *= 10;
  for (int i = other.scale_; i < scale; ++i) rb *= 10;
  return ra <=> rb;
}

std::string Decimal::to_string() const {
  bool negative = coefficient_ < 0;
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-coefficient_) : static_cast<unsigned __int128>(coefficient_);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  while (static_cast<int>(digits.size()) <= scale_) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  if (scale_ > 0) digits.insert(digits.end() - scale_, '.');
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace pirvo
