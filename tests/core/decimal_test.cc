/*
 * Checks a decimal number made of a sign, a coefficient of at most 96 bits and a scale of 0 to 28,
 * going from text through arithmetic and rounding to comparison, hashing and doubles. The tables
 * hold operands and results as text, and D turns the operands into values, so an error in parsing
 * or printing can surface in nearly any later test. Arithmetic runs through two helpers, one for
 * the checked members that return an optional and one for the operators that throw. The random
 * tests need no expected values: they hold one operation against another.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace mendavor {
namespace {

// The largest coefficient, 2^96 - 1.
constexpr const char* kMax = "79228162514264337593543950335";
// The smallest value above zero: coefficient 1 at the largest scale, 28.
constexpr const char* kTiny = "0.0000000000000000000000000001";

// Text that does not parse marks the test as failed but does not stop it; zero stands in, so that
// the caller can go on with a value.
Decimal D(std::string_view text) {
  auto parsed = Decimal::parse(text);
  if (!parsed) ADD_FAILURE() << "cannot parse \"" << text << "\": " << parsed.error();
  return parsed.value_or(Decimal());
}

TEST(DecimalText, ParsesAndPrintsKeepingTheWrittenScale) {
  struct Case {
    const char* text;
    const char* printed;
    int scale;
  };
  // The scale is the number of fraction digits kept, trailing zeros included: 121.00 has 2 and 5.
  // has 0. Zero loses its minus but not its scale, so -0.00 prints as 0.00. Underscores are
  // skipped once a digit has come before them, even at the end or right after the point.
  const std::vector<Case> cases = {
      {"0", "0", 0},
      {"7", "7", 0},
      {"+7", "7", 0},
      {"-12.50", "-12.50", 2},
      {"121.00", "121.00", 2},
      {"0.005", "0.005", 3},
      {".5", "0.5", 1},
      {"-.5", "-0.5", 1},
      {"5.", "5", 0},
      {"-0.00", "0.00", 2},
      {"-0", "0", 0},
      {"007.10", "7.10", 2},
      {"1_000", "1000", 0},
      {"1_000.000_1", "1000.0001", 4},
      {"1__0_", "10", 0},
      {"1._5", "1.5", 1},
      {"12345678901234567890", "12345678901234567890", 0},  // past 64 bits
      {kMax, kMax, 0},
      {"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
      {kTiny, kTiny, 28},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
      // Digits beyond 28 places, or beyond what 96 bits hold, are rounded on the first dropped
      // digit (5 and above rounds the magnitude up) and the rest ignored.
      {"0.12345678901234567890123456789", "0.1234567890123456789012345679", 28},
      {"0.12345678901234567890123456784999", "0.1234567890123456789012345678", 28},
      {"-0.00000000000000000000000000005", "-0.0000000000000000000000000001", 28},
      {"0.00000000000000000000000000004", "0.0000000000000000000000000000", 28},
      {"8.00000000000000000000000000019", "8.000000000000000000000000000", 27},
      {"79228162514264337593543950335.4999", kMax, 0},
      {"7922816251426433759354395033.49", "7922816251426433759354395033.5", 1},
      // Rounding up leaves 2^96: one digit fewer.
      {"7922816251426433759354395033.55", "7922816251426433759354395034", 0},
      {"7922816251426433759354395033.5_5_", "7922816251426433759354395034", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Decimal::parse(c.text);
    // This must be an ASSERT, which leaves the test, because the lines below read through the
    // result.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->to_string(), c.printed);
    EXPECT_EQ(parsed->scale(), c.scale);
    EXPECT_EQ(fmt::format("{}", *parsed), c.printed);
  }
}

TEST(DecimalText, RejectsWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The two overflow reasons tell apart where the value stopped fitting. 2^96 written as a whole
  // number has too many digits from the start, while 2^96 - 1 followed by .5 fits until the
  // dropped 5 rounds it up to 2^96.
  const std::vector<Case> cases = {
      {"", "Invalid decimal: empty"},
      {"-", "Invalid decimal: no digits found"},
      {"+", "Invalid decimal: no digits found"},
      {".", "Invalid decimal: no digits found"},
      {"-.", "Invalid decimal: no digits found"},
      {"1.2.3", "Invalid decimal: two decimal points"},
      {"1..", "Invalid decimal: two decimal points"},
      {"12,50", "Invalid decimal: unknown character"},
      {" 1", "Invalid decimal: unknown character"},
      {"1 ", "Invalid decimal: unknown character"},
      {"1e5", "Invalid decimal: unknown character"},
      {"--1", "Invalid decimal: unknown character"},
      {"+-1", "Invalid decimal: unknown character"},
      {"1-", "Invalid decimal: unknown character"},
      {"abc", "Invalid decimal: unknown character"},
      {"_1", "Invalid decimal: must start lead with a number"},
      {"-_1", "Invalid decimal: must start lead with a number"},
      {"._1", "Invalid decimal: must start lead with a number"},
      {"79228162514264337593543950336", "Invalid decimal: overflow from too many digits"},
      {"100000000000000000000000000000.5", "Invalid decimal: overflow from too many digits"},
      {"79228162514264337593543950335.5", "Invalid decimal: overflow from mantissa after rounding"},
      // Dropped digits are ignored but must still be valid text.
      {"0.12345678901234567890123456789x", "Invalid decimal: unknown character"},
      {"0.123456789012345678901234567891.2", "Invalid decimal: two decimal points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Decimal::parse(c.text);
    // The message reads the value only when this check fails, and that is just when there is one
    // to read.
    ASSERT_FALSE(parsed.has_value()) << parsed->to_string();
    EXPECT_EQ(parsed.error(), c.reason);
  }
}

TEST(DecimalText, FormatterHonoursWidth) {
  // The width counts the whole text with its sign: -1.50 takes five of the eight columns and three
  // spaces fill the rest.
  EXPECT_EQ(fmt::format("[{:>8}]", D("-1.50")), "[   -1.50]");
  EXPECT_EQ(fmt::format("{:<6}|", D("7")), "7     |");
}

TEST(DecimalText, FromPartsChecksItsInput) {
  EXPECT_EQ(Decimal::from_parts(-12345, 3).to_string(), "-12.345");
  EXPECT_EQ(Decimal(-42).to_string(), "-42");
  // The cast has to come before the shift, since shifting a plain int by 96 bits is undefined.
  const __int128 two_to_96 = static_cast<__int128>(1) << 96;
  EXPECT_THROW(Decimal::from_parts(two_to_96, 0), std::out_of_range);
  EXPECT_THROW(Decimal::from_parts(-two_to_96, 0), std::out_of_range);
  // A scale outside 0 to 28 is refused here, whereas rescaled() takes 40 and settles for 28.
  EXPECT_THROW(Decimal::from_parts(1, 29), std::out_of_range);
  EXPECT_THROW(Decimal::from_parts(1, -1), std::out_of_range);
}

// One row for the arithmetic tables. The op character picks the operation in apply_checked and
// apply, and expected is the exact text of the result, scale included; rows that must overflow
// leave it empty.
struct ArithmeticCase {
  const char* a;
  char op;
  const char* b;
  const char* expected;
};

// Runs the checked form of an operation, which returns nothing when the result does not fit or the
// divisor is zero. An unknown operator returns nothing too, so it also records a failure: an empty
// result on its own is just what the overflow table expects.
std::optional<Decimal> apply_checked(const Decimal& a, char op, const Decimal& b) {
  switch (op) {
    case '+': return a.checked_add(b);
    case '-': return a.checked_sub(b);
    case '*': return a.checked_mul(b);
    case '/': return a.checked_div(b);
  }
  ADD_FAILURE() << "unknown operator " << op;
  return std::nullopt;
}

// Runs the same operation through the overloaded operators, which throw DecimalOverflow where the
// checked members return nothing, division by zero included.
Decimal apply(const Decimal& a, char op, const Decimal& b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
  }
  ADD_FAILURE() << "unknown operator " << op;
  return Decimal();
}

TEST(DecimalArithmetic, ResultScalesAndValues) {
  // For quotients, 1.000 / 0.5 keeps 3 - 1 = 2 places and gives 2.00, while 10 / 4 starts from 0
  // places and needs one more for 2.5. An endless quotient stops at 28 places or when the
  // coefficient is full: 1000000 / 3 has six whole digits, which leaves 23 places of the 29 digits
  // that fit.
  const std::vector<ArithmeticCase> cases = {
      // Sums carry the larger scale.
      {"100.00", '+', "0.5", "100.50"},
      {"10.00", '-', "10", "0.00"},
      {"-10.00", '+', "10", "0.00"},
      {"0.1", '+', "0.2", "0.3"},
      {"-1.5", '+', "0.25", "-1.25"},
      {"1", '-', "0.0000000001", "0.9999999999"},
      {"1", '+', kTiny, "1.0000000000000000000000000001"},
      {"-1", '-', kTiny, "-1.0000000000000000000000000001"},
      {kTiny, '-', "1", "-0.9999999999999999999999999999"},
      {"1.5", '-', "1.5000000000000000", "0.0000000000000000"},
      // Products carry the sum of the scales.
      {"1.5", '*', "2.25", "3.375"},
      {"2.00", '*', "3.0", "6.000"},
      {"-1.5", '*', "2", "-3.0"},
      {"-1.5", '*', "-2", "3.0"},
      {"-0.5", '*', "0", "0.0"},
      {"123.45", '*', "1.0825", "133.634625"},
      {"4294967296", '*', "4294967296", "18446744073709551616"},  // 64x64 bits
      {"18446744073709551616", '*', "4294967295", "79228162495817593519834398720"},
      // Quotients: the fewest digits that hold the value, at least scale_a - scale_b.
      {"10", '/', "4", "2.5"},
      {"2541.00", '/', "121", "21.00"},
      {"1", '/', "0.5", "2"},
      {"10", '/', "0.25", "40"},
      {"1.000", '/', "0.5", "2.00"},
      {"0.00", '/', "5", "0.00"},
      {"0", '/', "0.005", "0"},
      {"-7", '/', "2", "-3.5"},
      {"7", '/', "-0.02", "-350"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"-2", '/', "3", "-0.6666666666666666666666666667"},
      {"1000000", '/', "3", "333333.33333333333333333333333"},
      {"1", '/', "0.3", "3.3333333333333333333333333333"},
      {"100", '/', "7", "14.285714285714285714285714286"},
      {"1", '/', "8", "0.125"},
      {"1", '/', "1024", "0.0009765625"},
      {"1.0000000000000000000000000000", '/', "1", "1.0000000000000000000000000000"},
      {kMax, '/', "1", kMax},
      {kMax, '/', kMax, "1"},
      {"1", '/', kTiny, "10000000000000000000000000000"},
      {"1", '/', kMax, "0.0000000000000000000000000000"},
      {"-0.0000000000000000000000000001", '/', "3", "0.0000000000000000000000000000"},
      {kTiny, '/', "2", "0.0000000000000000000000000000"},  // 0.5e-28: tie, to even
      {"0.0000000000000000000000000003", '/', "2", "0.0000000000000000000000000002"},
      {"1", '/', "40000000000000000000000000000", "0.0000000000000000000000000000"},
      {"3", '/', "40000000000000000000000000000", "0.0000000000000000000000000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    const auto result = apply_checked(D(c.a), c.op, D(c.b));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->to_string(), c.expected);
    // The operators must give the same text as the checked members, so each row tests both.
    EXPECT_EQ(apply(D(c.a), c.op, D(c.b)).to_string(), c.expected);
  }
}

TEST(DecimalArithmetic, RoundsHalfEvenOnceWhenOutOfRoom) {
  // The exact result is rounded once, straight to the digits that fit. Rounding in steps would
  // turn ...001.47 into ...001.5 and then ...002, though it lies below the half and must give
  // ...001. In the last row the quotient is ...033.571...; with one place its coefficient would be
  // ...0335.71, which rounds up to 2^96 and does not fit, so the place is given up and the result
  // is ...034.
  const std::vector<ArithmeticCase> cases = {
      // Sums beyond 96 bits lose fraction digits.
      {kMax, '-', "0.5", "79228162514264337593543950334"},  // ...334.5: tie, to even
      {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334"},
      {"79228162514264337593543950333", '+', "0.5", "79228162514264337593543950334"},
      {"79228162514264337593543950001", '+', "0.47", "79228162514264337593543950001"},  // not 1.5 -> 2
      {"79228162514264337593543950000", '+', "0.5000000000000000000001", "79228162514264337593543950001"},
      {"79228162514264337593543950000", '+', "0.51", "79228162514264337593543950001"},
      {"7922816251426433759354395033", '+', "0.47", "7922816251426433759354395033.5"},
      {"7922816251426433759354395033.5", '+', "0.05", "7922816251426433759354395034"},
      {"-79228162514264337593543950334", '-', "0.5", "-79228162514264337593543950334"},
      {"79228162514264337593543950000", '+', kTiny, "79228162514264337593543950000"},
      {"79228162514264337593543950000", '-', kTiny, "79228162514264337593543950000"},
      {"79228162514264337593543950000", '-', "0.6", "79228162514264337593543949999"},
      // Aligned, the first term is 2^128 + a few; the difference borrows through a zero limb.
      {"34028236692093846346337460744", '-', "0.8231788545", "34028236692093846346337460743"},
      // Products beyond 28 places or 96 bits: one rounding of the exact product.
      {kTiny, '*', "0.1", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000025", '*', "0.1", "0.0000000000000000000000000002"},
      {"0.0000000000000000000000000035", '*', "0.1", "0.0000000000000000000000000004"},
      {"0.0000000000000000000000000147", '*', "0.01", "0.0000000000000000000000000001"},  // not 1.5 -> 2
      {"-0.0000000000000000000000000151", '*', "0.01", "-0.0000000000000000000000000002"},
      {"0.0000000000000000000000000251", '*', "0.01", "0.0000000000000000000000000003"},  // above the tie
      {"0.1234567890123456789", '*', "0.9876543210987654321", "0.1219326311370217952237463801"},
      {kMax, '*', "0.5", "39614081257132168796771975168"},  // ...167.5: tie, to even
      {kMax, '*', "1.0", kMax},
      {kMax, '*', "0.0000000000000000000000000001", "7.9228162514264337593543950335"},
      {kMax, '*', kTiny, "7.9228162514264337593543950335"},
      {"3.3333333333333333333333333333", '*', "3", "10.000000000000000000000000000"},
      // The quotient ...033 has room for a zero digit but not for the next digit, 6.
      {"23768448754279301278063185101", '/', "3", "7922816251426433759354395034"},
      // A quotient that would round up to 2^96 keeps one digit fewer.
      {"55459713759985036315480765235", '/', "7", "7922816251426433759354395034"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    const auto result = apply_checked(D(c.a), c.op, D(c.b));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->to_string(), c.expected);
  }
}

TEST(DecimalArithmetic, OverflowGivesNothingOrThrows) {
  // Dropping fraction digits cannot help once the whole part passes 2^96 - 1. The limit is sharp:
  // kMax + 0.5 is a tie whose even neighbour is 2^96, so it fails, while kMax - 0.5 in the test
  // above rounds down and fits. Likewise 10 / kTiny is 10^29 and fails, but 1 / kTiny is 10^28 and
  // fits.
  const std::vector<ArithmeticCase> cases = {
      {kMax, '+', "1", ""},
      {kMax, '+', "0.5", ""},  // ...335.5 rounds to even ...336
      {"-79228162514264337593543950335", '-', "1", ""},
      {"-79228162514264337593543950335", '+', "-0.6", ""},
      {kMax, '-', "-79228162514264337593543950335", ""},
      {kMax, '*', "2", ""},
      {kMax, '*', "1.00000000000000000001", ""},
      {"39614081257132168796771975168", '*', "2", ""},
      {"-4294967296", '*', "18446744073709551616", ""},
      {kMax, '/', "0.1", ""},
      {"10", '/', kTiny, ""},
      {"23768448754279301278063185101", '/', "0.3", ""},  // 79228162514264337593543950336.7
      {"1", '/', "0", ""},
      {"0", '/', "0.00", ""},
      {"-5.5", '/', "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    const auto result = apply_checked(D(c.a), c.op, D(c.b));
    EXPECT_FALSE(result.has_value()) << result->to_string();
    EXPECT_THROW(apply(D(c.a), c.op, D(c.b)), DecimalOverflow);
  }
}

TEST(DecimalRounding, HalfEvenNeverPads) {
  // Names the member function a row calls. The first three can only shorten a value, so asking for
  // more places than it has leaves it as it is; kRescale pads with zeros as well.
  enum Kind { kEven, kAway, kTrunc, kRescale };
  struct Case {
    const char* value;
    Kind kind;
    int decimals;
    const char* expected;
  };
  // The same input shows the modes apart: 0.125 to two places is 0.12 half-even and 0.13 half away
  // from zero. Truncation moves toward zero for either sign, so -0.129 gives -0.12. Rescaling
  // rounds half-even too, as 1.555 and 1.565 both end at 1.56.
  const std::vector<Case> cases = {
      {"0.125", kEven, 2, "0.12"},
      {"0.135", kEven, 2, "0.14"},
      {"0.1251", kEven, 2, "0.13"},
      {"2.5", kEven, 0, "2"},
      {"3.5", kEven, 0, "4"},
      {"-0.125", kEven, 2, "-0.12"},
      {"-2.5", kEven, 0, "-2"},
      {"1.5", kEven, 2, "1.5"},  // never pads
      {"7", kEven, 2, "7"},
      {"-0.001", kEven, 2, "0.00"},  // no minus on zero
      {"0.9999999999999999999999999999", kEven, 0, "1"},
      {"7.9228162514264337593543950335", kEven, 0, "8"},
      {"7.9228162514264337593543950335", kEven, 5, "7.92282"},
      {"1.25", kEven, -1, "1"},  // negative decimals count as 0
      {"0.125", kAway, 2, "0.13"},
      {"-0.125", kAway, 2, "-0.13"},
      {"0.1249", kAway, 2, "0.12"},
      {"2.5", kAway, 0, "3"},
      {"1.5", kAway, 3, "1.5"},
      {"0.129", kTrunc, 2, "0.12"},
      {"-0.129", kTrunc, 2, "-0.12"},
      {"-0.009", kTrunc, 2, "0.00"},
      {"1.5", kTrunc, 4, "1.5"},
      {"1.5", kRescale, 2, "1.50"},
      {"1.555", kRescale, 2, "1.56"},
      {"1.565", kRescale, 2, "1.56"},
      {"-0.001", kRescale, 2, "0.00"},
      {"1", kRescale, 40, "1.0000000000000000000000000000"},  // at most 28 places
      {"12.345", kRescale, 3, "12.345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " kind " + std::to_string(c.kind) + " to " + std::to_string(c.decimals));
    const Decimal value = D(c.value);
    Decimal result;
    switch (c.kind) {
      case kEven: result = value.round_dp(c.decimals); break;
      case kAway: result = value.round_dp_half_away(c.decimals); break;
      case kTrunc: result = value.trunc_dp(c.decimals); break;
      case kRescale: result = value.rescaled(c.decimals); break;
    }
    EXPECT_EQ(result.to_string(), c.expected);
  }
  // One more place means ten times the coefficient, and here it is already at its largest.
  EXPECT_THROW(D(kMax).rescaled(1), DecimalOverflow);
  // At scale 28 the largest value is 7.92..., so 8 cannot be padded that far but the 7 below can.
  EXPECT_THROW(D("8").rescaled(28), DecimalOverflow);
  EXPECT_EQ(D("7").rescaled(28).to_string(), "7.0000000000000000000000000000");
}

TEST(DecimalRounding, NormalizedStripsTrailingZeros) {
  // Only zeros after the point go, because the scale cannot drop below 0: 100.00 becomes 100, and
  // 100 stays 100.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"100.00", "100"},
      {"0.00", "0"},
      {"2.50", "2.5"},
      {"-2.50", "-2.5"},
      {"100", "100"},
      {"0.0010", "0.001"},
      {"79228162514264337593543950.000", "79228162514264337593543950"},
      {"7.9228162514264337593543950330", "7.922816251426433759354395033"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(D(value).normalized().to_string(), expected) << value;
}

TEST(DecimalRounding, SignHelpers) {
  EXPECT_EQ(D("-1.50").abs().to_string(), "1.50");
  EXPECT_EQ((-D("1.50")).to_string(), "-1.50");
  // Negating zero must not bring a minus back, or equal zeros would print differently.
  EXPECT_EQ((-D("0.00")).to_string(), "0.00");
  EXPECT_TRUE(D("-0.00").is_zero());
  EXPECT_FALSE(D("-0.00").is_negative());
  EXPECT_TRUE(D("-0.01").is_negative());
  EXPECT_TRUE(D("0.01").is_positive());
}

TEST(DecimalCompare, ByValueWhateverTheScales) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of a <=> b
  };
  // Many of these pairs cannot be brought to one scale within 96 bits: kMax at the scale of kTiny
  // would need a coefficient near 7.9 * 10^56. Comparison therefore cannot go through rescaled(),
  // which throws in that case. The negative rows check that the order turns round: -2.5 is below
  // -2.49.
  const std::vector<Case> cases = {
      {"2.5", "2.50", 0},
      {"0", "-0.000", 0},
      {"1", "1.0000000000000000000000000000", 0},
      {"-1", "-1.0000000000000000000000000000", 0},
      {"2.5", "2.49", 1},
      {"-2.5", "-2.49", -1},
      {"10", "9.99999999", 1},
      {kMax, kTiny, 1},
      {"-79228162514264337593543950335", kTiny, -1},
      {"-79228162514264337593543950335", "-0.0000000000000000000000000001", -1},
      {kTiny, "0", 1},
      {"-0.0000000000000000000000000001", "0", -1},
      {"7.9228162514264337593543950335", "7.922816251426433759", 1},
      {"7922816251426433759354395033", "7922816251426433759354395033.0", 0},
      {"79228162514", "79228162514.000000000000000000", 0},
      {"79228162514", "79228162514.000000000000000001", -1},
      {"-79228162514", "-79228162514.000000000000000001", 1},
      {"79228162514.000000000000000001", "79228162515", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const Decimal a = D(c.a), b = D(c.b);
    EXPECT_EQ((a <=> b) == 0, c.expected == 0);
    EXPECT_EQ((a <=> b) > 0, c.expected > 0);
    // Swapping the operands must turn the order round, which catches a comparison that treats its
    // two scales differently.
    EXPECT_EQ((b <=> a) > 0, c.expected < 0);
    EXPECT_EQ(a == b, c.expected == 0);
    if (c.expected == 0) {
      // Hash containers need this: equal values with different hashes could both end up in one
      // set.
      EXPECT_EQ(a.hash(), b.hash());
    }
  }
}

TEST(DecimalCompare, HashAgreesWithEquality) {
  // Twelve texts give five values, since scale and the sign of zero do not count. The last text
  // has thirty digits, one more than fits, so its final zero is dropped on parsing and it equals
  // kMax.
  std::unordered_set<Decimal> seen;
  for (const char* text : {"2.5", "2.50", "2.5000000000000000000000000000", "0", "0.00", "-0.0", "100", "100.000",
                           "-3.10", "-3.1", kMax, "79228162514264337593543950335.0"})
    seen.insert(D(text));
  EXPECT_EQ(seen.size(), 5u);  // 2.5, 0, 100, -3.1, kMax
  // This scale was never inserted, so the lookup works only if hash and equality both ignore it.
  EXPECT_TRUE(seen.contains(D("2.500")));
  EXPECT_FALSE(seen.contains(D("-2.5")));
}

// Properties over random values that cross-check independent code paths.
class DecimalRandom : public ::testing::Test {
 protected:
  // Draws a signed value of up to max_digits digits at a scale of 0 to max_scale. Leading digits
  // may be zero, so short numbers and zero itself turn up. Keep max_digits at 18 or less, as
  // nineteen nines overflow the 64-bit mantissa, and max_scale at 28 or less, as from_parts throws
  // beyond it.
  Decimal random_decimal(int max_digits, int max_scale) {
    std::uniform_int_distribution<int> digits_dist(1, max_digits), scale_dist(0, max_scale), sign(0, 1);
    const int digits = digits_dist(rng_);
    std::int64_t mantissa = 0;
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < digits; ++i) mantissa = mantissa * 10 + digit(rng_);
    return Decimal::from_parts(sign(rng_) ? -mantissa : mantissa, scale_dist(rng_));
  }
  // The seed is fixed and gtest builds a new fixture for each test, so a failing draw comes back
  // on the next run, whichever tests run beside it.
  std::mt19937_64 rng_{20240611};
};

TEST_F(DecimalRandom, OrderingAgreesWithTheSignOfTheDifference) {
  for (int i = 0; i < 20000; ++i) {
    const Decimal a = random_decimal(18, 28), b = random_decimal(18, 28);
    const auto difference = a.checked_sub(b);
    // The operands stay below 10^18, so the whole part of the difference has room. Rounding cannot
    // hide its sign either: digits are dropped only from a coefficient beyond 96 bits, so a small
    // difference stays exact and only equal values give zero.
    ASSERT_TRUE(difference.has_value());
    // The two flags subtract to 1, 0 or -1, the same form the ordering is brought into below.
    const int expected = difference->is_positive() - difference->is_negative();
    const auto order = a <=> b;
    ASSERT_EQ((order > 0) - (order < 0), expected) << a.to_string() << " vs " << b.to_string();
    ASSERT_EQ(a == b, expected == 0);
  }
}

TEST_F(DecimalRandom, TextRoundTrips) {
  for (int i = 0; i < 20000; ++i) {
    const Decimal a = random_decimal(18, 28);
    const auto back = Decimal::parse(a.to_string());
    ASSERT_TRUE(back.has_value());
    // Mantissa and scale are compared one by one because == would accept 2.5 for 2.50.
    ASSERT_EQ(back->mantissa(), a.mantissa());
    ASSERT_EQ(back->scale(), a.scale());
  }
}

TEST_F(DecimalRandom, QuotientIsWithinHalfAUnitOfItsLastDigit) {
  // With a = ma/10^sa, b = mb/10^sb, q = mq/10^sq the bound |a - q*b| <= |b| * 10^-sq / 2 becomes,
  // times 2 * 10^(sa+sb+sq), an integer inequality that 128 bits hold for these operand sizes.
  const __int128 room_left = D(kMax).mantissa() / 10 - 1;
  // Powers of ten as exact integers. The largest exponent used is 3 + 28 = 31; times a five-digit
  // mantissa that stays below 10^36, and 128 signed bits reach about 1.7 * 10^38. Larger operands
  // in this test would need that sum done again.
  const auto pow10 = [](int n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  for (int i = 0; i < 20000; ++i) {
    const Decimal a = random_decimal(5, 3), b = random_decimal(5, 3);
    // Zero divisors give no quotient and have rows of their own in the overflow table.
    if (b.is_zero()) continue;
    const auto q = a.checked_div(b);
    ASSERT_TRUE(q.has_value());
    const __int128 ma = a.mantissa(), mb = b.mantissa(), mq = q->mantissa();
    // Both products stand at the scale sa + sb + sq, so they subtract exactly. For 2 / 3 the
    // quotient ends in ...667 at scale 28: 2 * 10^28 less 3 * mq is -1, and the bound below reads
    // 2 * 1 <= 3.
    __int128 error = ma * pow10(b.scale() + q->scale()) - mq * mb * pow10(a.scale());
    if (error < 0) error = -error;
    const __int128 abs_mb = mb < 0 ? -mb : mb;
    ASSERT_LE(2 * error, abs_mb * pow10(a.scale()))
        << a.to_string() << " / " << b.to_string() << " = " << q->to_string();
    // An inexact quotient must have run out of places or of room for another digit.
    const __int128 magnitude = mq < 0 ? -mq : mq;
    // A magnitude below room_left could take one more digit, whatever that digit was, so an
    // inexact quotient may stop there only at 28 places.
    if (error != 0) {
      ASSERT_TRUE(q->scale() == 28 || magnitude >= room_left)
          << a.to_string() << " / " << b.to_string() << " stopped early at " << q->to_string();
    }
  }
}

// Exact equality with the literals is meant, not closeness. Converting the coefficient and the
// power of ten separately and then dividing rounds more than once and can miss the nearest double
// by one step.
TEST(DecimalConversion, ToDoubleIsNearest) {
  EXPECT_EQ(D("0.1").to_double(), 0.1);
  EXPECT_EQ(D("-12.50").to_double(), -12.5);
  EXPECT_EQ(D(kTiny).to_double(), 1e-28);
  EXPECT_EQ(D(kMax).to_double(), 79228162514264337593543950335.0);
  // Twenty-eight threes differ from a third by about 3 * 10^-29, far less than the gap between
  // doubles there, so both round to the same one.
  EXPECT_EQ(D("0.3333333333333333333333333333").to_double(), 1.0 / 3.0);
}

}  // namespace
}  // namespace mendavor
