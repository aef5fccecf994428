/*
 * Pins the exact text that the JSON writer produces and, for raw bytes and finite doubles, that
 * parse() takes that text back. Two routes lead to the text: calls on a Writer, which is fed
 * tokens in document order, and a Value tree handed to to_string(). Expected strings are compared
 * whole, so spacing, member order and number form all count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"

namespace mendavor::json {
namespace {

TEST(JsonWriterTest, EscapesWhatJsonNeedsAndNothingElse) {
  Writer w;
  // The length 17 counts bytes: eleven single ones up to the slash, two for é and four for the
  // emoji.
  w.string(std::string("\"\\\b\f\n\r\t\x01\x1f\x7f/é😀", 17));
  EXPECT_EQ(w.text(), "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/é😀\"");
}

TEST(JsonWriterTest, WritesIllFormedUtf8AsReplacementCharacters) {
  // The literals are split because a hex escape takes in the hex digits that follow it, so b and c
  // would become part of it. The cut-off pair E2 82 yields one replacement character, not two.
  EXPECT_EQ(to_string(Value(std::string("a\xff"
                                        "b\xe2\x82"
                                        "c"))),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\"");
  // The output always parses back.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  auto back = parse(to_string(Value(bytes)));
  ASSERT_TRUE(back.has_value()) << back.error().text();
}

TEST(JsonWriterTest, WritesDoublesInShortestPlainForm) {
  const std::pair<double, std::string> cases[] = {
      {static_cast<double>(0.95f), "0.949999988079071"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {1e21, "1000000000000000000000.0"},
      {1.5e-7, "0.00000015"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0') + ".0"},
  };
  for (const auto& [value, expected] : cases) {
    Writer w;
    w.number(value);
    EXPECT_EQ(w.text(), expected);
    // Round trip: the text reads back as the same double.
    EXPECT_EQ(parse(expected)->as_double(), value);
  }
  Writer w;
  w.begin_array();
  w.number(std::nan(""));
  w.number(std::numeric_limits<double>::infinity());
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null]");
}

TEST(JsonWriterTest, PlacesCommasAndColons) {
  Writer w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.integer(-1);
  w.unsigned_integer(18446744073709551615ull);
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.key("b");
  w.null();
  w.key("c");
  w.boolean(false);
  w.key("d");
  w.raw_number("1.50");
  w.end_object();
  EXPECT_EQ(std::move(w).take(), R"({"a":[-1,18446744073709551615,{},[]],"b":null,"c":false,"d":1.50})");
}

TEST(JsonWriterTest, BuildsValues) {
  Value v = Value::object();
  v.set("b", 1);
  v.set("a", Value::array());
  v.find("a")->push_back("x");
  v.find("a")->push_back(2.5);
  // Setting b again replaces its value but keeps its place ahead of a.
  v.set("b", nullptr);
  v.find("a")->push_back(7u);
  v.find("a")->push_back(-8LL);
  v.find("a")->push_back(std::uint64_t{18446744073709551615ull});
  EXPECT_EQ(to_string(v), R"({"b":null,"a":["x",2.5,7,-8,18446744073709551615]})");
}

}  // namespace
}  // namespace mendavor::json
