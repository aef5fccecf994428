/*
 * Checks which bookings and relations are accepted and with which exact text the others are
 * refused, and how the white-space and UTF-8 helpers treat unusual bytes. Bookings are put
 * together by small builders and reduced to "ok" or the error's message, so one table can compare
 * plain texts. Some cases break two rules at once and thereby fix the order in which the rules are
 * applied. The text helpers share no state with this and are tested directly on literals.
 */
#include "core/validation.h"

#include <gtest/gtest.h>

namespace mendavor {
namespace {

// The amount keeps the scale it is written with, because the balance message shows it. The parse
// result is dereferenced unchecked, so the text must be a readable decimal.
TransactionLine line(std::int64_t nr, std::string account, std::string_view amount, DebitCredit side) {
  TransactionLine l;
  l.line_nr = nr;
  l.account_id = std::move(account);
  l.amount = *Decimal::parse(amount);
  l.debit_credit = side;
  return l;
}

Transaction booking(std::vector<TransactionLine> lines) {
  Transaction t;
  t.company_id = "default";
  t.journal_id = "MEM";
  t.lines = std::move(lines);
  return t;
}

constexpr auto D = DebitCredit::Debit;
constexpr auto C = DebitCredit::Credit;

std::string outcome(const Transaction& t) {
  auto r = validate_transaction(t);
  return r ? "ok" : r.error().message();
}

TEST(ValidateTransaction, Cases) {
  struct Case {
    std::string_view name;
    Transaction booking;
    std::string_view expected;
  };
  // Sums take the larger scale: 100.00 + 0.5 is reported as 100.50, while a single credit of 100
  // stays 100. The comparison itself is by value, so 10.00 against 10 balances.
  const Case cases[] = {
      {"no lines", booking({}), "Validation error: Transaction must have at least one line"},
      {"balanced", booking({line(1, "1000", "100.00", D), line(2, "8000", "100.00", C)}), "ok"},
      {"scales differ but values match", booking({line(1, "1000", "10.00", D), line(2, "8000", "10", C)}), "ok"},
      {"all zero", booking({line(1, "1000", "0", D), line(2, "8000", "0.00", C)}), "ok"},
      {"not balanced keeps scales",
       booking({line(1, "1000", "100.00", D), line(2, "1000", "0.5", D), line(3, "8000", "100", C)}),
       "Transaction not balanced: debit 100.50 != credit 100"},
      {"issue example", booking({line(1, "1000", "100.00", D), line(2, "8000", "99.5", C)}),
       "Transaction not balanced: debit 100.00 != credit 99.5"},
      {"negative amount names the line's own number", booking({line(5, "1000", "-1.50", D)}),
       "Validation error: Line 5 has negative amount -1.50"},
      {"negative amount wins over a blank account on the same line", booking({line(1, " ", "-1", D)}),
       "Validation error: Line 1 has negative amount -1"},
      {"first failing line decides", booking({line(1, "\t\u00a0 ", "1", D), line(2, "8000", "-1", C)}),
       "Validation error: Line 1 has empty account_id"},
      {"blanks around an account are kept and pass", booking({line(1, " 1000 ", "1", D), line(2, "8000", "1", C)}),
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.booking), c.expected) << c.name;
}

// With name and ID both empty the name is reported. Only once it is filled does the ID, here a
// lone ideographic space, come up.
TEST(ValidateRelation, NameBeforeId) {
  Relation r;
  EXPECT_EQ(validate_relation(r).error().message(), "Validation error: Relation name cannot be empty");
  r.name = "Acme";
  r.id = "\u3000";
  EXPECT_EQ(validate_relation(r).error().message(), "Validation error: Relation ID cannot be empty");
  r.id = " R1 ";
  EXPECT_TRUE(validate_relation(r));
}

TEST(IsBlank, UnicodeWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\n\r\v\f"));
  EXPECT_TRUE(is_blank("\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"));
  EXPECT_FALSE(is_blank("\u200b"));  // zero-width space is not White_Space
  EXPECT_FALSE(is_blank(" x "));
  // 0xC2 is also the lead byte of U+0085 and U+00A0, so a match on the first byte alone would
  // wrongly pass here.
  EXPECT_FALSE(is_blank("\xc2"));  // a cut-off sequence is not white space
  EXPECT_EQ(trim_white_space("\u00a0 a b \u3000"), "a b");
}

TEST(SplitAtWhiteSpace, WordsBetweenRunsOfUnicodeWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_at_white_space(""), Words{});
  EXPECT_EQ(split_at_white_space(" \t\u3000 "), Words{});
  // Blanks at the edges give no empty words, and a mixed run such as space, tab, space separates
  // just once.
  EXPECT_EQ(split_at_white_space("\u00a0een \t twee\u2028drie\r"), (Words{"een", "twee", "drie"}));
  EXPECT_EQ(split_at_white_space("caf\u00e9\u200bx y"), (Words{"caf\u00e9\u200bx", "y"}));  // zero-width space joins
  EXPECT_EQ(split_at_white_space("a\xc2 b"), (Words{"a\xc2", "b"}));  // a cut-off sequence stays in its word
}

TEST(IsValidUtf8, FaultsInsideAndAfterRunsOfAscii) {
  // The faults stand at every offset around an eight-byte word of ASCII.
  const std::string ascii = "abcdefghijklmnopq";
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"caf\u00e9 \u20ac \U0001F600", true},
      {"\xc3", false},              // cut off at the end
      {"\xc3\x28", false},          // no continuation byte
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // a lone continuation byte
  };
  for (const auto& c : cases) {
    // The 17 letters are two eight-byte words and one byte more, so offsets 0 to 17 put the bytes
    // before, across and after each word boundary.
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      std::string text = ascii.substr(0, at) + std::string(c.bytes) + ascii.substr(at);
      EXPECT_EQ(is_valid_utf8(text), c.valid) << "at " << at << ": " << text;
      // Without the tail the sequence meets the end of the text instead of a letter, so reading
      // past the end would show here.
      EXPECT_EQ(is_valid_utf8(ascii.substr(0, at) + std::string(c.bytes)), c.valid) << "at the end after " << at;
    }
  }
}

}  // namespace
}  // namespace mendavor
