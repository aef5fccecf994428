// The route table of the tests names every write route of the router, and each route that acts on
// a record by id answers a missing id with 404 error.not_found naming it, changing nothing: no
// row of any table, no audit row. A bulk route reports the missing id among its failed items, and
// a route that clears a cell or a state says that it removed nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api_fixture.h"
#include "route_table.h"
#include "table_contents.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kMissingId = "987654";

std::set<std::string> router_routes(bool writes_only) {
  Router router;
  mount_api_routes(router);
  std::set<std::string> names;
  for (const Endpoint* endpoint : router.endpoints()) {
    if (!writes_only || is_write_method(endpoint->method)) names.insert(endpoint->method + " " + endpoint->path);
  }
  return names;
}

TEST(RouteTableTest, NamesEveryWriteRouteOfTheRouterOnceAndNoRouteTheRouterLacks) {
  const std::set<std::string> all = router_routes(false);
  std::set<std::string> named;
  for (const RouteRow& row : read_route_table()) {
    EXPECT_TRUE(named.insert(row.name()).second)
        << "route_table.txt:" << row.line << " names " << row.name() << " twice";
    EXPECT_TRUE(all.contains(row.name())) << "route_table.txt:" << row.line << " names no route: " << row.name();
    EXPECT_EQ(row.method == "GET", row.kind == RouteRow::Kind::List)
        << "route_table.txt:" << row.line << ": GET routes have list rows, and only they";
  }
  for (const std::string& route : router_routes(true)) {
    EXPECT_TRUE(named.contains(route)) << route << " has no row in route_table.txt";
  }
}

class MissingIdTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_journals();
    seed_accounts({"0999", "1100", "1600", "4000", "8000", "9999"});
    member_ = add_user("member", {}, {"default"});
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response send(const RouteRow& row) {
    std::string target = row.path;
    if (row.where == "path") target = replaced_all(target, "{" + row.field + "}", kMissingId);
    target += "?company_id=default";
    if (!row.query.empty()) target += "&" + replaced_all(row.query, "@id", kMissingId);
    if (row.body.empty()) return call(row.method, target, {admin_});
    std::string body = replaced_all(replaced_all(row.body, "@id", kMissingId), "@user", member_);
    return call(row.method, target, {admin_, {"content-type", "application/json"}}, std::move(body));
  }

  // Every row of every table, once the audit rows of earlier calls are written.
  TableContents contents() {
    if (state_.audit_writer) state_.audit_writer->flush();
    return table_contents(pool());
  }

  // The tables whose rows differ between `before` and `after`.
  static std::vector<std::string> changed_tables(const TableContents& before, const TableContents& after) {
    std::vector<std::string> changed;
    for (const auto& [table, rows] : after) {
      auto was = before.find(table);
      if (was == before.end() || was->second != rows) changed.push_back(table);
    }
    return changed;
  }

  std::pair<std::string, std::string> admin_;
  std::string member_;
};

// A bulk answer lists the missing id among its failed items, as not found, and never as done.
void expect_reported_failed(const RouteRow& row, const http::Response& answer) {
  EXPECT_EQ(answer.status, 200) << row.name() << ": " << answer.body;
  const auto failed = answer.body.find("\"failed\"");
  EXPECT_NE(failed, std::string::npos) << row.name() << ": " << answer.body;
  if (failed == std::string::npos) return;
  EXPECT_NE(answer.body.find(kMissingId, failed), std::string::npos) << row.name() << ": " << answer.body;
  EXPECT_NE(answer.body.find(R"("error":"not_found")", failed), std::string::npos) << row.name() << ": " << answer.body;
  const auto succeeded = answer.body.find("\"succeeded\"");
  if (succeeded != std::string::npos) {
    EXPECT_EQ(answer.body.substr(succeeded, answer.body.find(']', succeeded) - succeeded).find(kMissingId),
              std::string::npos)
        << row.name() << ": " << answer.body;
  }
}

TEST_F(MissingIdTest, EveryRouteActingOnAMissingIdAnswersNotFoundAndChangesNothing) {
  for (const RouteRow& row : read_route_table()) {
    if (row.kind == RouteRow::Kind::None || row.kind == RouteRow::Kind::List) continue;
    SCOPED_TRACE(fmt::format("route_table.txt:{}: {}", row.line, row.name()));
    TableContents before = contents();
    const http::Response answer = send(row);
    TableContents after = contents();
    switch (row.kind) {
      case RouteRow::Kind::Id:
        EXPECT_EQ(answer.status, 404) << answer.body;
        EXPECT_EQ(error_key(answer), "error.not_found") << answer.body;
        EXPECT_NE(answer.body.find(kMissingId), std::string::npos) << "the answer names the id: " << answer.body;
        break;
      case RouteRow::Kind::Bulk: expect_reported_failed(row, answer); break;
      case RouteRow::Kind::Clears:
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_NE(answer.body.find(R"("removed":false)"), std::string::npos) << answer.body;
        break;
      default: break;
    }
    // A 2xx answer leaves its request's audit row (with the company's count of them and the row's
    // number in sqlite_sequence); that row records the call, not a change.
    if (answer.status / 100 == 2) {
      for (std::string_view log : {"audit_log", "audit_log_counts", "audit_log_day_counts", "sqlite_sequence"})
        before.erase(std::string(log)), after.erase(std::string(log));
    }
    EXPECT_EQ(changed_tables(before, after), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mendavor::api::testing
