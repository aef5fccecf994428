// The reader's texts and positions for malformed input, and what well-formed input becomes.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "json/reader.h"

namespace mendavor::json {
namespace {

// The expected text is what describe() gives: the message followed by line and column, without a
// path.
struct FormCase {
  std::string input;
  std::string expected;  // message and position
};

// Whole-text parsing refuses with the message and the position of the point where reading
// stopped; a byte the reader only looked at counts.
TEST(JsonReaderTest, RefusesMalformedTextWithMessageAndPosition) {
  // Columns count bytes, not characters, and at the end of the text the column is the number of
  // bytes read. UTF-8 is checked once the whole string is read: the three bad bytes between quotes
  // are reported at column 5, the closing quote. A line feed counts as column 0 of the line it
  // starts. An exponent is given up as soon as it overflows, so the very long one fails at column
  // 12, on its tenth digit.
  const FormCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u00\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\xff\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"[\n1,\n2x]", "expected `,` or `]` at line 3 column 2"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
  };
  for (const FormCase& c : cases) {
    auto parsed = parse(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed.error().describe(), c.expected) << c.input;
    // Text that ends too early and numbers out of range count as syntax errors too.
    EXPECT_TRUE(parsed.error().is_syntax()) << c.input;
  }
}

TEST(JsonReaderTest, NestingStopsAtTheLimit) {
  // 127 open lists are accepted and the 128th is refused at its opening bracket, column 128,
  // before anything after it is read. The limit keeps hostile or broken input from using up the
  // stack.
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());
  std::string deep = std::string(128, '[') + std::string(128, ']');
  auto parsed = parse(deep);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().describe(), "recursion limit exceeded at line 1 column 128");
  // Objects count alike.
  std::string objects;
  // The objects are never closed, but 200 levels pass the limit long before the text ends, so the
  // limit is reported and not the missing end.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse(objects).error().message, "recursion limit exceeded");
}

TEST(JsonReaderTest, ErrorsBelowTheTopLevelCarryTheirPath) {
  auto parsed = parse(R"({"a":[1,{"b":tru}]})");
  ASSERT_FALSE(parsed.has_value());
  // List positions in the path count from 0. Column 17 is the closing brace that stands where the
  // "e" of "true" was expected.
  EXPECT_EQ(parsed.error().text(), "a[1].b: expected ident at line 1 column 17");
}

TEST(JsonReaderTest, KeepsNumberTextKeyOrderAndUnicode) {
  // Numbers that a double could not give back as written: a trailing zero, a negative zero, a
  // capital E and thirty digits. They survive because a value keeps the number's text.
  const std::string text =
      R"({"z":1.50,"a":-0,"m":1E+2,"big":123456789012345678901234567890,"s":"é\"\u00e9\ud83d\ude00","n":null,"l":[true,false,{}]})";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
  const Value& v = *parsed;
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.as_object()[0].first, "z");
  EXPECT_EQ(v.find("z")->as_number().text, "1.50");
  EXPECT_EQ(v.find("big")->as_number().text, "123456789012345678901234567890");
  EXPECT_EQ(v.find("s")->as_string(), "é\"é\xF0\x9F\x98\x80");
  // Writing gives back the numbers and the key order unchanged, but not the escapes: a character
  // that was escaped in the input is written as itself, and here just the quote stays escaped.
  EXPECT_EQ(
      to_string(v),
      R"({"z":1.50,"a":-0,"m":1E+2,"big":123456789012345678901234567890,"s":"é\"é😀","n":null,"l":[true,false,{}]})");
  // Conversion happens on request. The text -0 gives the integer 0, while 1.50 is no integer and
  // gives nothing.
  EXPECT_EQ(v.find("a")->as_i64(), 0);
  EXPECT_EQ(v.find("z")->as_i64(), std::nullopt);
  EXPECT_EQ(v.find("m")->as_double(), 100.0);
}

TEST(JsonReaderTest, RepeatedKeysKeepTheLastValueInTheFirstPlaceOrAreRefused) {
  // The second "a" replaces the value 1 by 3 but stays in front of "b", where the key first stood.
  auto kept = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(to_string(*kept), R"({"a":3,"b":2})");

  // Large objects use an index; the rule is the same.
  std::string many = "{";
  // Twenty keys, each followed by a comma, so the repeated k3 can be appended as the last member.
  // Afterwards there are still 20 members, with k3 at index 3 and the new value 99.
  for (int i = 0; i < 20; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += "\"k3\":99}";
  auto big = parse(many);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->as_object().size(), 20u);
  EXPECT_EQ(big->find("k3")->as_i64(), 99);
  EXPECT_EQ(big->as_object()[3].first, "k3");

  auto refused = parse(R"({"a":1,"a":2})", ParseOptions{.reject_duplicate_keys = true});
  ASSERT_FALSE(refused.has_value());
  // Column 10 is the end of the second key, so the repeat is refused before its value is read.
  EXPECT_EQ(refused.error().describe(), "duplicate key `a` at line 1 column 10");
}

TEST(JsonReaderTest, SkippingChecksFormWithoutANestingLimit) {
  // An empty expectation means the text is skipped without an error. 10000 nested lists pass here
  // although parse() stops at 128. After a comma, skipping simply expects the next value or key,
  // so "[1,]" is not reported as a trailing comma the way parse() does.
  const std::pair<std::string, std::string> cases[] = {
      {"[1,[2,{\"a\":\"b\\n\"}],null]", ""},
      {std::string(10000, '[') + std::string(10000, ']'), ""},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[\"\\q\"]", "invalid escape at line 1 column 4"},
      {"[[", "EOF while parsing a list at line 1 column 2"},
  };
  for (const auto& [input, expected] : cases) {
    Reader r(input);
    bool ok = r.skip_value();
    if (expected.empty()) {
      EXPECT_TRUE(ok) << input;
      // Skipping ends right behind the value; a caller can go on reading from there.
      EXPECT_EQ(r.offset(), input.size());
    } else {
      ASSERT_FALSE(ok) << input;
      EXPECT_EQ(r.take_error().describe(), expected) << input;
    }
  }
}

// The wording of a found value in type messages: numbers in their shortest form, strings quoted
// with escapes.
TEST(JsonReaderTest, NamesTheValueFoundInTypeMessages) {
  // A scalar is read to its end before it is refused, so its column is its length. A list or an
  // object is refused at its opening byte, which is not consumed: "{}" gives column 0. Integers go
  // up to 18446744073709551615, the largest unsigned 64-bit value, and one more turns into a
  // floating point number. So does -0, as an integer has no negative zero.
  const std::pair<std::string, std::string> cases[] = {
      {"12.5", "invalid type: floating point `12.5`, expected a string at line 1 column 4"},
      {"1.0", "invalid type: floating point `1.0`, expected a string at line 1 column 3"},
      {"1e21", "invalid type: floating point `1e21`, expected a string at line 1 column 4"},
      {"-0", "invalid type: floating point `-0.0`, expected a string at line 1 column 2"},
      {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected a string at line 1 column 20"},
      {"-9223372036854775808", "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 20"},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected a string at line 1 column 20"},
      {"null", "invalid type: null, expected a string at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
      {" [1]", "invalid type: sequence, expected a string at line 1 column 1"},
      {"{}", "invalid type: map, expected a string at line 1 column 0"},
  };
  for (const auto& [input, expected] : cases) {
    Reader r(input);
    std::string_view s;
    ASSERT_FALSE(r.read_str(s, "a string")) << input;
    Error e = r.take_error();
    EXPECT_EQ(e.describe(), expected) << input;
    // The text itself is well formed and merely holds another type than asked for, so this is no
    // syntax error.
    EXPECT_FALSE(e.is_syntax()) << input;
  }
}

// The last literal is written in pieces because a hex escape in C++ takes in every hex digit that
// follows, and "b" and "e" are such digits.
TEST(JsonReaderTest, QuotesStringsTheWayMessagesShowThem) {
  EXPECT_EQ(debug_quoted("a\"b\\c\n\t\r"), R"("a\"b\\c\n\t\r")");
  // The length is given because the text starts with a NUL byte, at which a plain C string would
  // end.
  EXPECT_EQ(debug_quoted(std::string("\0\x07\x7f", 3)), R"("\0\u{7}\u{7f}")");
  EXPECT_EQ(debug_quoted("café 😀 '"), "\"café 😀 '\"");
  // No-break space, soft hyphen (format), combining acute accent (grapheme extend).
  EXPECT_EQ(debug_quoted("a\xC2\xA0"
                         "b\xC2\xAD"
                         "e\xCC\x81"),
            R"("a\u{a0}b\u{ad}e\u{301}")");
}

TEST(JsonReaderTest, WritesDoublesShortestInMessages) {
  // Whole numbers keep ".0" so that they still read as floating point. The exponent form starts at
  // 1e16 for large values and below 0.00001 for small ones. The sum of 0.1 and 0.2 needs all 17
  // digits to read back as the same double.
  const std::pair<double, std::string> cases[] = {
      {12.5, "12.5"},
      {1.0, "1.0"},
      {0.0, "0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-2.25, "-2.25"},
      {123456789.125, "123456789.125"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(format_double_short(value), expected) << expected;
}

}  // namespace
}  // namespace mendavor::json
