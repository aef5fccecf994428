// After a bulk write the planner's statistics describe the table it grew: each route that writes
// many rows at once, run on a database whose statistics were dropped, leaves sqlite_stat1 rows for
// that table. Without them a booking made right after an import would plan on the statistics of
// the books before it.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class BulkWriteStatisticsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
    seed_journals();
    seed_accounts({"1300", "8000"});
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('default', 1, 'MEMO', 'Verkoop', 3, 2024, '2024-03-05');"
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit) VALUES "
        "('default', 1, 1, '1300', '2024-03-05', 'd', '121.00', 'Debit'), "
        "('default', 1, 2, '8000', '2024-03-05', 'c', '121.00', 'Credit');"
        "INSERT OR REPLACE INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', 1);"));
  }

  std::int64_t statistics_of(std::string_view table) {
    return count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = ?1", {table});
  }

  static std::string form(std::string_view file) {
    return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" + std::string(file) +
           "\r\n--B--\r\n";
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(BulkWriteStatisticsTest, EachBulkWriteLeavesStatisticsForTheTableItGrew) {
  auto exported = call("GET", "/api/v1/xaf/export?year=2024", {admin_});
  ASSERT_EQ(exported.status, 200) << exported.body;
  const std::pair<std::string, std::string> multipart = {"content-type", "multipart/form-data; boundary=B"};
  const std::pair<std::string, std::string> json = {"content-type", "application/json"};
  struct Case {
    std::string_view name;
    std::string target;
    std::pair<std::string, std::string> type;
    std::string body;
    std::string_view table;
  };
  const Case cases[] = {
      {"audit file", "/api/v1/xaf/import?company_id=default&opening_balance_mode=overwrite", multipart,
       form(exported.body), "transaction_lines"},
      {"entry import", "/api/v1/journals/import-entries", json,
       R"({"entries":[{"journal_id":"MEMO","date":"2024-03-06","description":"Import","lines":[)"
       R"({"account_id":"1300","debit":"10.00"},{"account_id":"8000","credit":"10.00"}]}]})",
       "transaction_lines"},
      {"relations file", "/api/v1/imports/csv/relations", multipart, form("id;naam\nR1;Een\nR2;Twee\n"), "relations"},
      {"demo data", "/api/v1/demo/seed", json, R"({"company_id":"demo"})", "transaction_lines"},
      {"scenario", "/api/v1/scenarios", json, R"({"label":"Plan"})", "transaction_lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pool().execute("DELETE FROM sqlite_stat1"));
    auto answer = call("POST", c.target, {admin_, c.type}, c.body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_GT(statistics_of(c.table), 0);
  }
}

// A request that writes nothing leaves the statistics as they were: a dry run reads only.
TEST_F(BulkWriteStatisticsTest, ADryRunGathersNoStatistics) {
  ASSERT_TRUE(pool().execute("DELETE FROM sqlite_stat1"));
  auto answer = call("POST", "/api/v1/imports/csv/relations?dry_run=true",
                     {admin_, {"content-type", "multipart/form-data; boundary=B"}}, form("id;naam\nR1;Een\n"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(statistics_of("relations"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
