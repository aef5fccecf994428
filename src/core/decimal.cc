#include "core/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace mendavor {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;
using u64 = std::uint64_t;

constexpr int kMaxScale = Decimal::kMaxScale;
constexpr u128 kMaxCoefficient = (u128{1} << 96) - 1;

constexpr std::array<u128, 39> kPow10 = [] {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::array<u64, 20> kPow10u64 = [] {
  std::array<u64, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// kMaxShift[k]: the largest coefficient that can still be multiplied by 10^k and stay in 96 bits.
constexpr std::array<u128, kMaxScale + 1> kMaxShift = [] {
  std::array<u128, kMaxScale + 1> m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = kMaxCoefficient / kPow10[i];
  return m;
}();

u128 magnitude(i128 v) {
  return v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v);
}
i128 with_sign(u128 magnitude, bool negative) {
  return negative ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude);
}

// A 192-bit unsigned integer: enough for a 96x96-bit product, or a 96-bit coefficient moved up by
// 28 decimal places, plus a carry. Only the slow paths (rounding, far-apart scales) use it.
struct Wide {
  u64 limb[3] = {0, 0, 0};  // least significant first

  static Wide from(u128 v) { return Wide{{static_cast<u64>(v), static_cast<u64>(v >> 64), 0}}; }

  // REQUIRES: a, b < 2^96, so the product stays below 2^192.
  static Wide product(u128 a, u128 b) {
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    const u128 p00 = u128{a0} * b0;
    const u128 p01 = u128{a0} * b1;
    const u128 p10 = u128{a1} * b0;
    const u128 p11 = u128{a1} * b1;
    const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
    const u128 top = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
    return Wide{{static_cast<u64>(p00), static_cast<u64>(mid), static_cast<u64>(top)}};
  }

  // REQUIRES: the sum fits in 192 bits.
  Wide& operator+=(const Wide& o) {
    u128 carry = 0;
    for (int i = 0; i < 3; ++i) {
      const u128 s = u128{limb[i]} + o.limb[i] + carry;
      limb[i] = static_cast<u64>(s);
      carry = s >> 64;
    }
    return *this;
  }

  // REQUIRES: *this >= o.
  Wide& operator-=(const Wide& o) {
    u64 borrow = 0;
    for (int i = 0; i < 3; ++i) {
      const u64 a = limb[i], b = o.limb[i];
      const u64 d = a - b - borrow;
      borrow = (a < b || (a == b && borrow)) ? 1 : 0;
      limb[i] = d;
    }
    return *this;
  }

  friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (int i = 2; i >= 0; --i)
      if (a.limb[i] != b.limb[i]) return a.limb[i] <=> b.limb[i];
    return std::strong_ordering::equal;
  }
  friend bool operator==(const Wide&, const Wide&) = default;

  // Divides in place by d (d > 0) and returns the remainder.
  u64 divide(u64 d) {
    u64 rem = 0;
    for (int i = 2; i >= 0; --i) {
      const u128 cur = (u128{rem} << 64) | limb[i];
      limb[i] = static_cast<u64>(cur / d);
      rem = static_cast<u64>(cur % d);
    }
    return rem;
  }

  int bit_length() const {
    for (int i = 2; i >= 0; --i)
      if (limb[i] != 0) return 64 * i + 64 - __builtin_clzll(limb[i]);
    return 0;
  }

  bool fits_coefficient() const { return limb[2] == 0 && low() <= kMaxCoefficient; }
  u128 low() const { return (u128{limb[1]} << 64) | limb[0]; }
};

// Half to even on the digits dropped so far: `last` is the most significant dropped digit,
// `sticky` tells whether anything below it was nonzero. Keeping the two separately is what makes
// dropping several digits one rounding of the exact value rather than a chain of roundings.
bool round_up_half_even(u128 kept, unsigned last, bool sticky) {
  return last > 5 || (last == 5 && (sticky || (kept & 1) != 0));
}

// The exact value `magnitude` / 10^scale (scale may exceed 28) brought into a Decimal: drop
// fraction digits, rounding half to even once, until the scale is at most 28 and the coefficient
// fits in 96 bits. Nothing when even scale 0 does not fit.
std::optional<Decimal> fit(bool negative, Wide magnitude, int scale) {
  if (scale <= kMaxScale && magnitude.fits_coefficient())
    return Decimal::from_parts(with_sign(magnitude.low(), negative), scale);

  // Digits that must go in any case: those beyond scale 28, and those that a value of this many
  // bits certainly cannot keep. With b bits the value is at least 2^(b-1), so dividing by any
  // 10^k <= 2^(b-97) still leaves at least 2^96. 30102/100000 is just below log10(2).
  int drop = std::max(0, scale - kMaxScale);
  const int bits = magnitude.bit_length();
  if (bits > 97) drop = std::max(drop, (bits - 97) * 30102 / 100000);
  if (drop > scale) return std::nullopt;

  unsigned last = 0;
  bool sticky = false;
  for (int left = drop; left > 0;) {
    const int step = std::min(left, 19);
    const u64 rem = magnitude.divide(kPow10u64[step]);
    sticky = sticky || last != 0 || rem % kPow10u64[step - 1] != 0;
    last = static_cast<unsigned>(rem / kPow10u64[step - 1]);
    left -= step;
  }
  for (;;) {
    if (magnitude.fits_coefficient()) {
      u128 kept = magnitude.low();
      if (round_up_half_even(kept, last, sticky)) ++kept;
      if (kept <= kMaxCoefficient) return Decimal::from_parts(with_sign(kept, negative), scale - drop);
    }
    if (drop == scale) return std::nullopt;
    sticky = sticky || last != 0;
    last = static_cast<unsigned>(magnitude.divide(10));
    ++drop;
  }
}

// Writes the decimal digits of v so that they end at `end`; returns the first digit.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* write_digits(char* end, u64 v) {
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

enum class Rounding { kHalfEven, kHalfAway, kTruncate };

std::unexpected<std::string> parse_error(const char* reason) {
  return std::unexpected(std::string("Invalid decimal: ") + reason);
}

}  // namespace

Decimal Decimal::from_parts(__int128 mantissa, int scale) {
  if (magnitude(mantissa) > kMaxCoefficient || scale < 0 || scale > kMaxScale)
    throw std::out_of_range("Decimal::from_parts: coefficient beyond 96 bits or scale outside 0..28");
  return Decimal(mantissa, scale, Unchecked{});
}

// --- text ---

std::expected<Decimal, std::string> Decimal::parse_plain(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return parsed;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  const std::size_t point = rest.find('.');
  std::string_view whole = rest.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : rest.substr(point + 1);
  const bool plain = !whole.empty() && std::all_of(whole.begin(), whole.end(), is_digit) &&
                     (point == std::string_view::npos ||
                      (!fraction.empty() && std::all_of(fraction.begin(), fraction.end(), is_digit)));
  if (!plain) return std::unexpected(std::string("Invalid decimal: not plain notation"));
  return parsed;
}

std::expected<Decimal, std::string> Decimal::parse(std::string_view text) {
  if (text.empty()) return parse_error("empty");
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }

  // The usual amount is plain digits with at most one point and at most 19 digits, which 64 bits
  // hold without any checks; anything else (underscores, long values, errors) takes the general
  // loop below from the start.
  {
    const char* q = p;
    u64 value = 0;
    while (q != end && static_cast<unsigned>(*q - '0') <= 9) value = value * 10 + static_cast<unsigned>(*q++ - '0');
    const auto integer_digits = q - p;
    int fraction_digits = 0;
    if (q != end && *q == '.') {
      ++q;
      const char* fraction = q;
      while (q != end && static_cast<unsigned>(*q - '0') <= 9) value = value * 10 + static_cast<unsigned>(*q++ - '0');
      fraction_digits = static_cast<int>(q - fraction);
    }
    const auto digits = integer_digits + fraction_digits;
    if (q == end && digits > 0 && digits <= 19)
      return Decimal(with_sign(value, negative), fraction_digits, Unchecked{});
  }

  // Past 19 digits the coefficient moves from 64 to 128 bits.
  u64 small = 0;
  u128 big = 0;
  bool is_big = false;
  int scale = 0;
  bool seen_point = false, seen_digit = false, rounded = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      seen_digit = true;
      if (rounded) continue;  // past the last digit that fits; the text still has to be valid
      if (!is_big) {
        if (small <= (std::numeric_limits<u64>::max() - 9) / 10 && (!seen_point || scale < kMaxScale)) {
          small = small * 10 + digit;
          scale += seen_point;
          continue;
        }
        big = small;
        is_big = true;
      }
      if (!seen_point) {
        big = big * 10 + digit;
        if (big > kMaxCoefficient) return parse_error("overflow from too many digits");
      } else if (scale < kMaxScale && (big < kMaxShift[1] || (big == kMaxShift[1] && digit <= kMaxCoefficient % 10))) {
        big = big * 10 + digit;
        ++scale;
      } else {
        // No room for this digit: round on it and ignore the rest.
        rounded = true;
        if (digit >= 5 && ++big > kMaxCoefficient) {
          if (scale == 0) return parse_error("overflow from mantissa after rounding");
          const unsigned dropped = static_cast<unsigned>(big % 10);
          big = big / 10 + (dropped >= 5 ? 1 : 0);
          --scale;
        }
      }
    } else if (*p == '.') {
      if (seen_point) return parse_error("two decimal points");
      seen_point = true;
    } else if (*p == '_') {
      if (!seen_digit) return parse_error("must start lead with a number");
    } else {
      return parse_error("unknown character");
    }
  }
  if (!seen_digit) return parse_error("no digits found");
  const u128 coefficient = is_big ? big : u128{small};
  return Decimal(with_sign(coefficient, negative), scale, Unchecked{});
}

char* Decimal::to_chars(char* out) const {
  // Digits are produced right to left into a scratch buffer, zero-padded so that there is at
  // least one integer digit, then copied out with the point in place.
  char digits[40];
  char* const digits_end = digits + sizeof digits;
  const u128 m = magnitude(mantissa_);
  char* first;
  if (m <= std::numeric_limits<u64>::max()) {
    first = write_digits(digits_end, static_cast<u64>(m));
  } else {
    constexpr u64 kChunk = kPow10u64[19];
    const u128 high = m / kChunk;  // one 128-bit division; the low part by multiplication
    const u64 low = static_cast<u64>(m - high * kChunk);
    char* low_first = write_digits(digits_end, low);
    char* const chunk_first = digits_end - 19;
    while (low_first > chunk_first) *--low_first = '0';
    first = write_digits(chunk_first, static_cast<u64>(high));
  }
  const int scale = scale_;
  while (digits_end - first < scale + 1) *--first = '0';

  if (mantissa_ < 0) *out++ = '-';
  const std::size_t integer_digits = static_cast<std::size_t>(digits_end - first - scale);
  std::memcpy(out, first, integer_digits);
  out += integer_digits;
  if (scale > 0) {
    *out++ = '.';
    std::memcpy(out, first + integer_digits, static_cast<std::size_t>(scale));
    out += scale;
  }
  return out;
}

std::string Decimal::to_string() const {
  char text[kMaxTextLength];
  char* end = to_chars(text);
  return std::string(text, end);
}

double Decimal::to_double() const {
  // Both operands exact in a double, so the one division is correctly rounded.
  constexpr i128 kExactInDouble = i128{1} << 53;
  if (mantissa_ < kExactInDouble && mantissa_ > -kExactInDouble && scale_ <= 22) {
    constexpr std::array<double, 23> kPow10d = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return static_cast<double>(static_cast<std::int64_t>(mantissa_)) / kPow10d[scale_];
  }
  char text[kMaxTextLength];
  char* end = to_chars(text);
  double value = 0;
  std::from_chars(text, end, value);
  return value;
}

// --- sign and rounding ---

Decimal Decimal::abs() const {
  return Decimal(mantissa_ < 0 ? -mantissa_ : mantissa_, scale_, Unchecked{});
}

Decimal Decimal::operator-() const {
  return Decimal(-mantissa_, scale_, Unchecked{});
}

namespace {

// mag / 10^drop rounded as asked; drop is 1..28.
u128 drop_digits(u128 mag, int drop, Rounding mode) {
  u128 kept, rem, unit = kPow10[drop];
  if (mag <= std::numeric_limits<u64>::max() && drop <= 19) {
    const u64 m = static_cast<u64>(mag), d = kPow10u64[drop];
    kept = m / d;
    rem = m % d;
  } else {
    kept = mag / unit;
    rem = mag % unit;
  }
  switch (mode) {
    case Rounding::kTruncate: return kept;
    case Rounding::kHalfAway: return kept + (2 * rem >= unit ? 1 : 0);
    case Rounding::kHalfEven: return kept + (2 * rem > unit || (2 * rem == unit && (kept & 1) != 0) ? 1 : 0);
  }
  return kept;
}

int clamp_decimals(int decimals) {
  return std::clamp(decimals, 0, kMaxScale);
}

}  // namespace

Decimal Decimal::round_dp(int decimals) const {
  decimals = clamp_decimals(decimals);
  if (scale_ <= decimals) return *this;
  const u128 kept = drop_digits(magnitude(mantissa_), scale_ - decimals, Rounding::kHalfEven);
  return Decimal(with_sign(kept, mantissa_ < 0), decimals, Unchecked{});
}

Decimal Decimal::round_dp_half_away(int decimals) const {
  decimals = clamp_decimals(decimals);
  if (scale_ <= decimals) return *this;
  const u128 kept = drop_digits(magnitude(mantissa_), scale_ - decimals, Rounding::kHalfAway);
  return Decimal(with_sign(kept, mantissa_ < 0), decimals, Unchecked{});
}

Decimal Decimal::trunc_dp(int decimals) const {
  decimals = clamp_decimals(decimals);
  if (scale_ <= decimals) return *this;
  const u128 kept = drop_digits(magnitude(mantissa_), scale_ - decimals, Rounding::kTruncate);
  return Decimal(with_sign(kept, mantissa_ < 0), decimals, Unchecked{});
}

Decimal Decimal::rescaled(int decimals) const {
  decimals = clamp_decimals(decimals);
  if (scale_ >= decimals) return round_dp(decimals);
  const int shift = decimals - scale_;
  if (magnitude(mantissa_) > kMaxShift[shift])
    throw DecimalOverflow("decimal overflow: " + to_string() + " with " + std::to_string(decimals) + " decimals");
  return Decimal(mantissa_ * static_cast<i128>(kPow10[shift]), decimals, Unchecked{});
}

Decimal Decimal::normalized() const {
  if (mantissa_ == 0) return Decimal();
  u128 mag = magnitude(mantissa_);
  int scale = scale_;
  while (scale > 0 && mag > std::numeric_limits<u64>::max() && mag % 10 == 0) {
    mag /= 10;
    --scale;
  }
  if (mag <= std::numeric_limits<u64>::max()) {
    u64 small = static_cast<u64>(mag);
    while (scale > 0 && small % 10 == 0) {
      small /= 10;
      --scale;
    }
    mag = small;
  }
  return Decimal(with_sign(mag, mantissa_ < 0), scale, Unchecked{});
}

// --- arithmetic ---

std::optional<Decimal> Decimal::checked_add(const Decimal& other) const {
  i128 a = mantissa_, b = other.mantissa_;
  const int scale = std::max(scale_, other.scale_);
  const int shift = scale_ - other.scale_;
  // Aligning by up to 10^9 keeps both terms below 2^126, so the sum cannot wrap.
  if (shift >= -9 && shift <= 9) {
    if (shift > 0) b *= static_cast<i128>(kPow10u64[shift]);
    if (shift < 0) a *= static_cast<i128>(kPow10u64[-shift]);
    const i128 sum = a + b;
    const u128 mag = magnitude(sum);
    if (mag <= kMaxCoefficient) return Decimal(sum, scale, Unchecked{});
    return fit(sum < 0, Wide::from(mag), scale);
  }
  Wide wa = shift < 0 ? Wide::product(magnitude(a), kPow10[-shift]) : Wide::from(magnitude(a));
  Wide wb = shift > 0 ? Wide::product(magnitude(b), kPow10[shift]) : Wide::from(magnitude(b));
  const bool neg_a = a < 0, neg_b = b < 0;
  if (neg_a == neg_b) {
    wa += wb;
    return fit(neg_a, wa, scale);
  }
  if (wa >= wb) {
    wa -= wb;
    return fit(neg_a, wa, scale);
  }
  wb -= wa;
  return fit(neg_b, wb, scale);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const {
  return checked_add(-other);
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const {
  const bool negative = (mantissa_ < 0) != (other.mantissa_ < 0);
  const u128 a = magnitude(mantissa_), b = magnitude(other.mantissa_);
  const int scale = scale_ + other.scale_;
  constexpr u128 k64 = std::numeric_limits<u64>::max();
  if (a <= k64 && b <= k64) {
    const u128 product = a * b;
    if (product <= kMaxCoefficient && scale <= kMaxScale)
      return Decimal(with_sign(product, negative), scale, Unchecked{});
    return fit(negative, Wide::from(product), scale);
  }
  return fit(negative, Wide::product(a, b), scale);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& other) const {
  if (other.mantissa_ == 0) return std::nullopt;
  const bool negative = (mantissa_ < 0) != (other.mantissa_ < 0);
  const u128 divisor = magnitude(other.mantissa_);
  const u128 dividend = magnitude(mantissa_);
  int scale = scale_ - other.scale_;
  u128 quotient, rem;
  if (dividend <= std::numeric_limits<u64>::max() && divisor <= std::numeric_limits<u64>::max()) {
    quotient = static_cast<u64>(dividend) / static_cast<u64>(divisor);
    rem = static_cast<u64>(dividend) % static_cast<u64>(divisor);
  } else {
    quotient = dividend / divisor;
    rem = dividend % divisor;
  }

  // Bring down further digits while the quotient has room, up to nine at a time: rem < divisor
  // < 2^96, so rem * 10^9 stays below 2^126.
  while (rem != 0 && scale < kMaxScale) {
    int take = std::min(9, kMaxScale - scale);
    while (take > 0 && quotient > kMaxShift[take]) --take;
    if (take == 0) break;
    u128 next = rem * kPow10u64[take];
    u128 digits = next / divisor;
    if (quotient * kPow10u64[take] + digits > kMaxCoefficient) {
      // The quotient has room for take zeros but not for these digits; take - 1 digits always fit.
      if (take == 1) break;
      --take;
      next = rem * kPow10u64[take];
      digits = next / divisor;
    }
    rem = next % divisor;
    quotient = quotient * kPow10u64[take] + digits;
    scale += take;
    if (rem == 0) {
      // Digit by digit the division would have stopped at the digit that cleared the remainder,
      // which is never 0: the group's trailing zeros came after the stop and are taken back.
      for (int zeros = 0; zeros < take && quotient % 10 == 0; ++zeros) {
        quotient /= 10;
        --scale;
      }
    }
  }

  if (scale < 0) {
    // A remainder left here means the quotient ran out of room before reaching the units digit.
    if (rem != 0 || quotient > kMaxShift[-scale]) return std::nullopt;
    quotient *= kPow10[-scale];
    scale = 0;
  } else if (rem != 0) {
    const u128 twice = 2 * rem;
    if (twice > divisor || (twice == divisor && (quotient & 1) != 0)) {
      if (quotient == kMaxCoefficient) {
        // Rounding up would leave 96 bits: one digit fewer. The exact value is above ...335.5,
        // so the dropped 5 rounds up.
        if (scale == 0) return std::nullopt;
        quotient = kMaxCoefficient / 10 + 1;
        --scale;
      } else {
        ++quotient;
      }
    }
  }
  return Decimal(with_sign(quotient, negative), scale, Unchecked{});
}

namespace {

Decimal or_throw(std::optional<Decimal> result, const char* what) {
  if (!result) throw DecimalOverflow(what);
  return *result;
}

}  // namespace

// Sums of amounts with the same scale are the common case: settle them without the optional.
Decimal Decimal::operator+(const Decimal& other) const {
  if (scale_ == other.scale_) {
    const i128 sum = mantissa_ + other.mantissa_;
    if (magnitude(sum) <= kMaxCoefficient) return Decimal(sum, scale_, Unchecked{});
  }
  return or_throw(checked_add(other), "decimal overflow in addition");
}
Decimal Decimal::operator-(const Decimal& other) const {
  if (scale_ == other.scale_) {
    const i128 difference = mantissa_ - other.mantissa_;
    if (magnitude(difference) <= kMaxCoefficient) return Decimal(difference, scale_, Unchecked{});
  }
  return or_throw(checked_sub(other), "decimal overflow in subtraction");
}
Decimal Decimal::operator*(const Decimal& other) const {
  return or_throw(checked_mul(other), "decimal overflow in multiplication");
}
Decimal Decimal::operator/(const Decimal& other) const {
  if (other.is_zero()) throw DecimalOverflow("decimal division by zero");
  return or_throw(checked_div(other), "decimal overflow in division");
}

// --- comparison and hashing ---

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const int shift = a.scale_ - b.scale_;
  if (shift == 0) return a.mantissa_ <=> b.mantissa_;
  // Up to 10^9 apart the aligned coefficients still fit in 127 bits.
  if (shift > 0 && shift <= 9) return a.mantissa_ <=> b.mantissa_ * static_cast<i128>(kPow10u64[shift]);
  if (shift < 0 && shift >= -9) return a.mantissa_ * static_cast<i128>(kPow10u64[-shift]) <=> b.mantissa_;

  const int sign_a = (a.mantissa_ > 0) - (a.mantissa_ < 0);
  const int sign_b = (b.mantissa_ > 0) - (b.mantissa_ < 0);
  if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
  const Wide wa =
      shift < 0 ? Wide::product(magnitude(a.mantissa_), kPow10[-shift]) : Wide::from(magnitude(a.mantissa_));
  const Wide wb = shift > 0 ? Wide::product(magnitude(b.mantissa_), kPow10[shift]) : Wide::from(magnitude(b.mantissa_));
  return sign_a > 0 ? wa <=> wb : wb <=> wa;
}

bool operator==(const Decimal& a, const Decimal& b) {
  if (a.scale_ == b.scale_) return a.mantissa_ == b.mantissa_;
  return (a <=> b) == 0;
}

std::size_t Decimal::hash() const {
  // Equal values share their normalized form, so hash that.
  const Decimal n = normalized();
  const u128 bits = static_cast<u128>(n.mantissa_);
  u64 h = static_cast<u64>(bits) ^ (static_cast<u64>(bits >> 64) * 0x9e3779b97f4a7c15ULL) ^
          (static_cast<u64>(n.scale_) << 56);
  // splitmix64 finaliser: std::hash of an integer is the identity, which clusters badly.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

}  // namespace mendavor
