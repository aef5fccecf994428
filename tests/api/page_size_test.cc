// Every list route holds a page to at most 1000 rows: a larger page size, 0 or a negative one is
// refused with 400 before anything is read, and 1000 itself is answered. The list routes are the
// `list` rows of the route table (route_table.txt), and every route the reference documents with a
// page size has one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "api_fixture.h"
#include "route_table.h"

namespace mendavor::api::testing {
namespace {

class PageSizeTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  std::pair<std::string, std::string> admin_;
};

// The routes docs/reference documents with a `per_page` or `limit` query field: "GET /api/v1/...".
std::set<std::string> documented_paged_routes() {
  std::set<std::string> routes;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MENDAVOR_SOURCE_DIR) + "/docs/reference")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto module = json::parse(text.str());
    EXPECT_TRUE(module) << entry.path();
    if (!module) continue;
    for (const json::Value& route : module->find("routes")->as_array()) {
      const json::Value* query = route.find("query");
      if (!query) continue;
      for (const json::Value& field : query->as_array()) {
        const std::string& name = field.find("name")->as_string();
        if (name == "per_page" || name == "limit") {
          routes.insert(route.find("method")->as_string() + " " + route.find("path")->as_string());
        }
      }
    }
  }
  return routes;
}

TEST_F(PageSizeTest, EveryListRouteRefusesAPageAboveTheMaximumOrBelowOne) {
  std::set<std::string> listed;
  for (const RouteRow& row : read_route_table()) {
    if (row.kind != RouteRow::Kind::List) continue;
    listed.insert(row.name());
    const std::string target =
        fmt::format("{}?company_id=default&{}{}=", row.path, row.query.empty() ? "" : row.query + "&", row.field);
    for (std::string_view size : {"100000000", "1001", "0", "-1"}) {
      auto refused = call("GET", target + std::string(size), {admin_});
      EXPECT_EQ(refused.status, 400) << target << size << ": " << refused.body;
      EXPECT_EQ(error_key(refused), "error.page_size") << target << size;
      EXPECT_NE(refused.body.find(fmt::format(R"("field":"{}","value":"{}","max":"1000")", row.field, size)),
                std::string::npos)
          << target << size << ": " << refused.body;
    }
    auto largest = call("GET", target + "1000", {admin_});
    EXPECT_EQ(largest.status, 200) << target << "1000: " << largest.body;
  }
  for (const std::string& route : documented_paged_routes()) {
    EXPECT_TRUE(listed.contains(route)) << route << " takes a page size but has no list row in route_table.txt";
  }
}

// Pages count from 1: page 0 names no page, and a list refuses it with the very answer it gives
// page -1, before anything is read. The client portal's list and the relations list answer it as
// the first page.
TEST_F(PageSizeTest, EveryPagedListRefusesPageZeroAsItRefusesMinusOne) {
  const std::pair<std::string_view, bool> lists[] = {
      {"/api/v1/transactions?", true}, {"/api/v1/ledger?", true},     {"/api/v1/ledger/entries?id=1000&", true},
      {"/api/v1/audit?", true},        {"/api/v1/relations?", false}, {"/api/v1/client/transactions?", false},
  };
  for (const auto& [list, refuses] : lists) {
    const std::string target = fmt::format("{}company_id=default&page=", list);
    auto zero = call("GET", target + "0", {admin_});
    if (!refuses) {
      EXPECT_EQ(zero.status, 200) << list << zero.body;
      EXPECT_EQ(body_json(zero).find("page")->as_u64(), 1u) << list;
      continue;
    }
    auto minus_one = call("GET", target + "-1", {admin_});
    EXPECT_EQ(minus_one.status, 400) << list;
    EXPECT_EQ(zero.status, minus_one.status) << list;
    EXPECT_EQ(zero.body, "Failed to deserialize query string: number would be zero for non-zero type") << list;
    EXPECT_EQ(call("GET", target + "1", {admin_}).status, 200) << list;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
