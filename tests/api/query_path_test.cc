// Reading query strings and path segments: conversions and the exact refusal texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/request_readers.h"
#include "records/domain_records.h"

namespace mendavor::api {
namespace query_test {

struct ListQuery {
  std::string q;
  std::optional<std::string> company_id;
  std::optional<std::int64_t> id;
  std::optional<std::uint8_t> period;
  std::optional<bool> closed;
  std::optional<JournalType> journal_type;
  std::optional<Decimal> amount;
};

}  // namespace query_test
using query_test::ListQuery;
}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ListQuery);

constexpr FieldDef<api::ListQuery> kListQueryFields[] = {
    field<&api::ListQuery::q>("q"),
    field<&api::ListQuery::company_id>("company_id", Presence::Optional),
    field<&api::ListQuery::id>("id", Presence::Optional),
    field<&api::ListQuery::period>("period", Presence::Optional),
    field<&api::ListQuery::closed>("closed", Presence::Optional),
    field<&api::ListQuery::journal_type>("journal_type", Presence::Optional),
    field<&api::ListQuery::amount>("amount", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::ListQuery, kListQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

TEST(QueryReaderTest, ReadsFieldsAndKeepsEmptyValues) {
  auto q = read_query_record<ListQuery>("q=a+b%26c&company_id=&id=%2B12&period=255&closed=true&other=1&other=2");
  ASSERT_TRUE(q.has_value()) << q.error().body;
  EXPECT_EQ(q->q, "a b&c");
  EXPECT_EQ(q->company_id, "");  // present but empty: the empty text, not absent
  EXPECT_EQ(q->id, 12);
  EXPECT_EQ(q->period, 255);
  EXPECT_EQ(q->closed, true);
  EXPECT_FALSE(q->journal_type);

  auto minimal = read_query_record<ListQuery>("&&q&");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(minimal->q, "");
  EXPECT_FALSE(minimal->company_id);
  EXPECT_FALSE(minimal->id);

  auto more = read_query_record<ListQuery>("q=x&journal_type=Bank&amount=12.5&id=-9223372036854775808");
  ASSERT_TRUE(more.has_value()) << more.error().body;
  EXPECT_EQ(more->journal_type, JournalType::Bank);
  EXPECT_EQ(more->amount->to_string(), "12.5");
  EXPECT_EQ(more->id, INT64_MIN);

  EXPECT_EQ(read_query_record<ListQuery>("q=%FF%41")->q,
            "\xEF\xBF\xBD"
            "A");
}

TEST(QueryReaderTest, RefusalTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "missing field `q`"},
      {"company_id=x", "missing field `q`"},
      {"q=a&id=", "cannot parse integer from empty string"},
      {"q=a&id=12%20", "invalid digit found in string"},
      {"q=a&id=+12", "invalid digit found in string"},  // a plus sign in a query is a blank
      {"q=a&id=1.5", "invalid digit found in string"},
      {"q=a&id=-", "invalid digit found in string"},
      {"q=a&id=9223372036854775808", "number too large to fit in target type"},
      {"q=a&id=-9223372036854775809", "number too small to fit in target type"},
      {"q=a&period=256", "number too large to fit in target type"},
      {"q=a&period=-1", "invalid digit found in string"},
      {"q=a&closed=yes", "provided string was not `true` or `false`"},
      {"q=a&closed=True", "provided string was not `true` or `false`"},
      {"q=a&company_id=x&company_id=y", "duplicate field `company_id`"},
      {"q=a&q=b", "duplicate field `q`"},
      {"q=a&journal_type=bank",
       "unknown variant `bank`, expected one of `Opening`, `Purchase`, `Sales`, `Bank`, `Cash`, `Memorial`"},
      {"q=a&amount=1%2C5", "invalid value: string \"1,5\", expected a Decimal type representing a fixed-point number"},
      // The first failure in key order wins.
      {"id=x&q=a&q=b", "invalid digit found in string"},
  };
  for (const auto& [query, message] : cases) {
    auto q = read_query_record<ListQuery>(query);
    ASSERT_FALSE(q.has_value()) << query;
    EXPECT_EQ(q.error(), (Refusal{400, "Failed to deserialize query string: " + message})) << query;
  }
}

TEST(QueryReaderTest, QueryOfTarget) {
  EXPECT_EQ(query_of_target("/api/v1/x?a=1?b=2"), "a=1?b=2");
  EXPECT_EQ(query_of_target("/api/v1/x"), "");
  EXPECT_EQ(query_of_target("/api/v1/x?"), "");
}

TEST(PathReaderTest, ConvertsSegmentsOrRefuses) {
  EXPECT_EQ(read_path_value<std::int32_t>("2024").value(), 2024);
  EXPECT_EQ(read_path_value<std::int64_t>("%31%32").value(), 12);
  EXPECT_EQ(read_path_value<std::string>("a%20b+c%2Fd").value(), "a b+c/d");
  EXPECT_EQ(read_path_value<bool>("true").value(), true);

  EXPECT_EQ(read_path_value<std::int32_t>("abc").error(), (Refusal{400, "Invalid URL: Cannot parse `abc` to a `i32`"}));
  EXPECT_EQ(read_path_value<std::int64_t>("1%20").error(), (Refusal{400, "Invalid URL: Cannot parse `1 ` to a `i64`"}));
  EXPECT_EQ(read_path_value<std::uint8_t>("256").error().body, "Invalid URL: Cannot parse `256` to a `u8`");
  EXPECT_EQ(read_path_value<bool>("1").error().body, "Invalid URL: Cannot parse `1` to a `bool`");
  EXPECT_EQ(read_path_value<std::int32_t>("x", {"year", PathPlaceholder::Style::ByName}).error().body,
            "Invalid URL: Cannot parse `year` with value `x` to a `i32`");
  EXPECT_EQ(read_path_value<std::int64_t>("x", {"id", PathPlaceholder::Style::ByIndex, 1}).error().body,
            "Invalid URL: Cannot parse value at index 1 with value `x` to a `i64`");
  EXPECT_EQ(read_path_value<std::string>("%FF", {"id"}).error(), (Refusal{400, "Invalid URL: Invalid UTF-8 in `id`"}));
}

}  // namespace
}  // namespace mendavor::api
