// Time registration through the routes: registering (the checks and their order, the server's
// local date, the company of the body, no user for an API key), deleting, the list (its query,
// row limit and refusals, an entry's keys, the recommended names) and the summary per activity.
// The checks of an entry, the deletion's rows, the list's filters, order and user names and the
// sums per action are tested on the store in tests/collaboration/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "api_fixture.h"
#include "collaboration/collaboration_rows.h"

namespace mendavor::api::testing {
namespace {

class TimeEntriesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Noon UTC on New Year's Eve is already New Year's Day in a zone fourteen hours ahead.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    ::setenv("TZ", "XST-14", 1);
    ::tzset();
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2024} / 12 / 31)) +
                           std::chrono::hours(12));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  void TearDown() override {
    if (saved_tz_) {
      ::setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    ApiTest::TearDown();
  }

  http::Response create(std::string body, const std::pair<std::string, std::string>& who, std::string_view query = "") {
    return call_json("POST", fmt::format("/api/v1/time-entries{}", query), {who}, std::move(body));
  }
  http::Response list(std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/time-entries{}", query), {admin_});
  }
  // The entries' ids of a list answer, in order.
  std::vector<std::int64_t> ids(std::string_view query) {
    auto answer = list(query);
    EXPECT_EQ(answer.status, 200) << answer.body;
    const json::Value body = body_json(answer);
    std::vector<std::int64_t> out;
    for (const json::Value& item : body.find("items")->as_array()) out.push_back(*item.find("id")->as_i64());
    return out;
  }
  void add_entry(std::string_view company, std::string_view action, int minutes, std::string_view date,
                 std::optional<std::string_view> user = std::nullopt) {
    collaboration::testing::add_time_entry(pool(), company, action, minutes, date, user);
  }
  std::int64_t entries() { return count("SELECT COUNT(*) FROM time_entries"); }

  std::optional<std::string> saved_tz_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(TimeEntriesTest, AnEntryIsStoredTrimmedOnTheServersLocalDate) {
  auto created = create(R"({"action":"  intake ","minutes":1440,"note":""})", admin_, "?company_id=acme");
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","id":1,"company_id":"default","action":"intake","minutes":1440,)"
                          R"("entry_date":"2025-01-01"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE user_id = 'user-admin' AND note = '' "
                  "AND action = 'intake' AND company_id = 'default'"),
            1);

  // A date is stored in the form the filters compare; an unknown action is stored too; the body's
  // company is trimmed. A date written day first is no date.
  auto day_first = create(R"({"company_id":" acme ","action":"reizen","minutes":0,"entry_date":"31-12-2024"})", admin_);
  EXPECT_EQ(day_first.status, 400) << day_first.body;
  EXPECT_EQ(error_key(day_first), "error.value.invalid_date");
  auto dated = create(R"({"company_id":" acme ","action":"reizen","minutes":0,"entry_date":"2024-12-31"})", admin_);
  ASSERT_EQ(dated.status, 200) << dated.body;
  EXPECT_EQ(dated.body, R"({"status":"created","id":2,"company_id":"acme","action":"reizen","minutes":0,)"
                        R"("entry_date":"2024-12-31"})");
  // The array form: company, action, minutes, note, date.
  ASSERT_EQ(create(R"([null,"overig",5,null,null])", admin_).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE note IS NULL AND entry_date = '2025-01-01'"), 1);
}

TEST_F(TimeEntriesTest, TheChecksRunInOrderAndARefusalWritesNothing) {
  struct Case {
    std::string body;
    int status;
    std::string_view key;  // the error key, or the start of the plain-text refusal
  };
  const Case cases[] = {
      {R"({"action":"intake","minutes":1441})", 400, "error.time_entry.over_24h"},
      {R"({"action":"intake","minutes":-1})", 400, "error.time_entry.negative_minutes"},
      {R"({"action":" ","minutes":-1})", 400, "error.time_entry.action_required"},
      {"{\"action\":\"\\u3000\\t\",\"minutes\":5000}", 400, "error.time_entry.action_required"},
      {R"({"action":"intake","minutes":30.5})", 422, "Failed to deserialize"},
      {R"({"action":"intake","minutes":"30"})", 422, "Failed to deserialize"},
      {R"({"action":"intake","minutes":9223372036854775808})", 422, "Failed to deserialize"},
      {R"({"action":"intake"})", 422, "Failed to deserialize"},
      {R"({"action":"a","action":"b","minutes":1})", 422, "Failed to deserialize"},
      {R"({"action":null,"minutes":1})", 422, "Failed to deserialize"},
      {R"({"action":"intake",)", 400, "Failed to parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = create(c.body, admin_);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_TRUE(error_key(answer).starts_with(c.key)) << answer.body;
  }
  EXPECT_EQ(entries(), 0);
}

// The hours feed the office's invoicing: clients and read-only users neither add nor remove them.
TEST_F(TimeEntriesTest, RegisteringNeedsTheBookingKeyOfTheCompanyAndAnApiKeyRegistersWithoutAUser) {
  add_entry("default", "intake", 30, "2024-12-01");
  auto client = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
  auto refused = create(R"({"action":"intake","minutes":10})", client);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.permission_denied");
  EXPECT_EQ(call("DELETE", "/api/v1/time-entries/1", {client}).status, 400);
  // Reading stays open to whoever reaches the company.
  EXPECT_EQ(call("GET", "/api/v1/time-entries", {client}).status, 200);

  auto outsider = session_header(add_session(add_user("buiten", {{"beta", "Boekhouder"}}, {"beta"})));
  auto unreached = create(R"({"company_id":"default","action":"intake","minutes":10})", outsider, "?company_id=beta");
  EXPECT_EQ(unreached.status, 403);
  EXPECT_EQ(body_json(unreached).find("error")->as_string(), "error.access_denied.company");

  // A company that does not exist is named before anything is written.
  auto missing = create(R"({"company_id":"nope","action":"intake","minutes":10})", admin_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(json::to_string(*body_json(missing).find("error_params")), R"({"entity":"Company","id":"nope"})");
  EXPECT_EQ(entries(), 1);

  auto key = bearer(add_api_key(add_user("machine", {{"default", "Api"}}), "default"));
  auto by_key = create(R"({"action":"boekingen","minutes":15})", key);
  ASSERT_EQ(by_key.status, 200) << by_key.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE action = 'boekingen' AND user_id IS NULL"), 1);
}

TEST_F(TimeEntriesTest, DeletingTwiceAnswersDeletedThenNotFound) {
  add_entry("default", "intake", 30, "2024-12-01");
  add_entry("acme", "intake", 30, "2024-12-01");
  auto first = call("DELETE", "/api/v1/time-entries/1", {admin_});
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, R"({"status":"deleted","id":1})");
  for (std::string_view target : {"/api/v1/time-entries/1", "/api/v1/time-entries/2", "/api/v1/time-entries/-7"}) {
    SCOPED_TRACE(target);
    auto again = call("DELETE", target, {admin_});
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(json::to_string(*body_json(again).find("error_params")),
              fmt::format(R"({{"entity":"TimeEntry","id":"{}"}})", target.substr(target.rfind('/') + 1)));
  }
  EXPECT_EQ(call("DELETE", "/api/v1/time-entries/abc", {admin_}).status, 400);
  EXPECT_EQ(call("DELETE", "/api/v1/time-entries/2?company_id=acme", {admin_}).status, 200);
}

TEST_F(TimeEntriesTest, TheListFiltersOrdersAndLimits) {
  collaboration::testing::add_listed_entries(pool());

  const std::pair<std::string_view, std::vector<std::int64_t>> cases[] = {
      {"", {3, 2, 1, 4}},
      {"?from=2024-03-02&to=2024-03-02", {3, 2}},
      {"?action=intake", {3, 1, 4}},
      {"?action=", {}},
      {"?limit=2", {3, 2}},
      {"?limit=%2B2", {3, 2}},
      {"?company_id=acme", {5}},
      {"?company_id=beta", {}},
  };
  for (const auto& [query, want] : cases) {
    SCOPED_TRACE(query);
    EXPECT_EQ(ids(query), want);
  }

  // A day that is none is refused rather than compared as text.
  for (std::string_view bad : {"?from=", "?to=", "?from=2024-02-30", "?from=2024-03-02&to=2024-03-01"}) {
    EXPECT_EQ(error_key(list(bad)), "error.query_value") << bad;
  }

  auto limited = body_json(list("?limit=2"));
  EXPECT_EQ(limited.find("total_minutes")->as_i64(), 50);
  EXPECT_EQ(limited.find("company_id")->as_string(), "default");
  EXPECT_EQ(json::to_string(*limited.find("recommended_actions")),
            R"(["intake","boekingen","controle","btw_aangifte","jaarrekening","klantgesprek","overig"])");

  for (std::string_view query : {"?limit=abc", "?limit=", "?limit=1.5", "?from=a&from=b"}) {
    auto refused = list(query);
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_TRUE(refused.body.starts_with("Failed to deserialize query string: ")) << refused.body;
  }
}

TEST_F(TimeEntriesTest, TheRowLimitIsOneHundredByDefaultAndAThousandAtMost) {
  ASSERT_TRUE(pool().execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
      "INSERT INTO time_entries (company_id, action, minutes, entry_date) "
      "SELECT 'default', 'boekingen', i % 7, printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28) FROM n;"));
  auto standard = body_json(list());
  EXPECT_EQ(standard.find("items")->as_array().size(), 100u);
  EXPECT_EQ(standard.find("total_minutes")->as_i64(),
            count("SELECT SUM(minutes) FROM (SELECT minutes FROM time_entries ORDER BY entry_date DESC, id DESC "
                  "LIMIT 100)"));
  EXPECT_EQ(body_json(list("?limit=1000")).find("items")->as_array().size(), 1000u);
  // Beyond the one page bound every list keeps, or below one row, the limit is refused.
  for (std::string_view limit : {"?limit=5000", "?limit=0", "?limit=-5"}) {
    auto refused = list(limit);
    EXPECT_EQ(refused.status, 400) << limit;
    EXPECT_EQ(error_key(refused), "error.page_size") << limit;
  }
}

TEST_F(TimeEntriesTest, AnEntryShowsItsUsersNameOrNullWithoutAUser) {
  add_user("jan", {}, {});
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = 'Jan de Boer' WHERE id = 'user-jan'"));
  add_entry("default", "a", 1, "2024-01-04", "user-jan");
  add_entry("default", "a", 1, "2024-01-01");
  auto items = body_json(list()).find("items")->as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].find("user_name")->as_string(), "Jan de Boer");
  EXPECT_EQ(
      json::to_string(items[1]),
      fmt::format(R"({{"id":2,"company_id":"default","user_id":null,"user_name":null,"action":"a",)"
                  R"("minutes":1,"note":null,"entry_date":"2024-01-01","created_at":"{}"}})",
                  *pool().fetch_one("SELECT created_at FROM time_entries WHERE id = 2")->lenient_text("created_at")));
}

TEST_F(TimeEntriesTest, TheSummaryAddsUpPerActionOverTheDates) {
  collaboration::testing::add_summed_entries(pool());

  auto all = call("GET", "/api/v1/time-entries/summary?action=overig&limit=1", {admin_});
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.body, R"({"company_id":"default","from":null,"to":null,"total_minutes":90,"by_action":[)"
                      R"({"action":"controle","minutes":45,"entries":1},{"action":"intake","minutes":40,"entries":2},)"
                      R"({"action":"overig","minutes":5,"entries":1}]})");

  auto march = call("GET", "/api/v1/time-entries/summary?from=2024-03-02&to=2024-03-31", {admin_});
  EXPECT_EQ(march.body, R"({"company_id":"default","from":"2024-03-02","to":"2024-03-31","total_minutes":75,)"
                        R"("by_action":[{"action":"controle","minutes":45,"entries":1},)"
                        R"({"action":"intake","minutes":30,"entries":1}]})");
  EXPECT_EQ(call("GET", "/api/v1/time-entries/summary?company_id=beta", {admin_}).body,
            R"({"company_id":"beta","from":null,"to":null,"total_minutes":0,"by_action":[]})");
  EXPECT_EQ(call("GET", "/api/v1/time-entries/summary?limit=x", {admin_}).status, 400);
}

}  // namespace
}  // namespace mendavor::api::testing
