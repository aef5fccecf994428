// The quick search GET /api/v1/search, in-process: the hits as the answer writes them, the text
// read decoded from the query, the company it looks in, and the refusals. The kinds, labels,
// links, wildcards and limits of the hits are tested on search/quick_search.h in tests/search/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "search/search_rows.h"

namespace mendavor::api::testing {
namespace {

class SearchTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  // The search's answer as one line per hit: "type id label url".
  std::vector<std::string> hits(std::string_view query) {
    auto answer = call("GET", "/api/v1/search" + std::string(query), {admin_});
    EXPECT_EQ(answer.status, 200) << answer.body;
    json::Value body = body_json(answer);
    std::vector<std::string> lines;
    const json::Value* results = body.find("results");
    if (results == nullptr || !results->is_array()) return lines;
    for (const json::Value& hit : results->as_array()) {
      lines.push_back(fmt::format("{} {} {} {}", hit.find("type")->as_string(), hit.find("id")->as_string(),
                                  hit.find("label")->as_string(), hit.find("url")->as_string()));
    }
    EXPECT_EQ(body.find("total")->as_u64(), lines.size());
    return lines;
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(SearchTest, AnswersTheHitsOfTheCompanyAskedForWithTheTextAsGivenInTheLink) {
  search::testing::add_rows_found_by_huur(pool());

  EXPECT_EQ(hits("?q=huur").size(), 7u);
  EXPECT_EQ(hits("?q=R1%26x%23"), std::vector<std::string>{});
  EXPECT_EQ(hits("?q=%26%20Co%23"), std::vector<std::string>{});
  EXPECT_EQ(hits("?q=%26%20Co"), std::vector<std::string>{"relation R1 Huur & Co /relaties.html?search=& Co"});
  EXPECT_EQ(hits("?q=huur&company_id=acme"),
            (std::vector<std::string>{"relation A1 Huur elders /relaties.html?search=huur",
                                      "transaction 7 MEM - Huur elders (2024-03-05) /boekingen.html?search=huur"}));
}

TEST_F(SearchTest, TheTextIsReadDecodedFromTheQuery) {
  ASSERT_TRUE(pool().execute_batch(std::string(search::testing::kPatternRelations)));
  struct Case {
    std::string_view q;
    std::vector<std::string_view> ids;
  };
  const Case cases[] = {
      {"%C3%A9", {"R1"}},    // é
      {"50%25", {"R3"}},     // %
      {"%20Noord", {"R1"}},  // the leading space
      {"%20Zonder", {}},    {"", {"R1", "R2", "R3", "R4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& hit : hits("?q=" + std::string(c.q))) ids.push_back(hit.substr(9, 2));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<std::string>(c.ids.begin(), c.ids.end())) << c.q;
  }
}

TEST_F(SearchTest, AMissingOrRepeatedTextIsRefused) {
  auto missing = call("GET", "/api/v1/search?company_id=default", {admin_});
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "Failed to deserialize query string: missing field `q`");
  auto twice = call("GET", "/api/v1/search?q=a&q=b", {admin_});
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `q`");
}

TEST_F(SearchTest, ACallerSearchesOnlyTheCompaniesTheyReach) {
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  EXPECT_EQ(call("GET", "/api/v1/search?q=x&company_id=acme", {clerk}).status, 200);
  auto refused = call("GET", "/api/v1/search?q=x&company_id=beta", {clerk});
  EXPECT_EQ(refused.status, 403);
}

}  // namespace
}  // namespace mendavor::api::testing
