// The field and answer types of the module files and their OpenAPI meaning.
#include <gtest/gtest.h>

#include "api_reference/field_types.h"
#include "json/writer.h"

namespace mendavor::testing {
namespace {

using api_reference::media_type;
using api_reference::parse_field_type;
using api_reference::type_schema;

// Each row is parsed, turned into a schema and compared as serialized text, so the order of the
// members counts as well as their values.
TEST(FieldTypes, EachTypeHasItsSchema) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"decimal", R"({"type":"string","format":"decimal"})"},
      {"datetime", R"({"type":"string","format":"date-time"})"},
      {"timestamp", R"({"type":"string","pattern":"^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"})"},
      {"array<string>", R"({"type":"array","items":{"type":"string"}})"},
      {"array<integer>", R"({"type":"array","items":{"type":"integer"}})"},
      {"array<object>", R"({"type":"array","items":{"type":"object"}})"},
      {"array<array>", R"({"type":"array","items":{"type":"array"}})"},
      {"enum: a | b", R"({"type":"string","enum":["a","b"]})"},
  };
  for (const auto& [text, schema] : cases) {
    auto type = parse_field_type(text);
    // An unknown type parses to an empty result, so this has to stop the test before type is
    // dereferenced below.
    ASSERT_TRUE(type) << text;
    EXPECT_EQ(json::to_string(type_schema(*type)), schema) << text;
  }
  // An array of numbers, an enum that lists no value and the short name int are all refused.
  for (std::string_view unknown : {"array<number>", "enum:", "int"}) EXPECT_FALSE(parse_field_type(unknown)) << unknown;
}

TEST(FieldTypes, AnAnswerOfBytesIsOctetStream) {
  EXPECT_TRUE(api_reference::is_response_type("binary"));
  // The two lookups cover different sets: multipart has a media type but is refused as the type of
  // an answer.
  EXPECT_EQ(media_type("binary"), "application/octet-stream");
  EXPECT_EQ(media_type("multipart"), "multipart/form-data");
  EXPECT_FALSE(api_reference::is_response_type("multipart"));
}

}  // namespace
}  // namespace mendavor::testing
