// The year reports from the books' period totals and kept counts against the same reports from
// the lines (report_roads.h), on companies written by each bulk path: an audit-file import, a
// scenario copy, a bulk edit and a bulk delete, a backup restored as a scenario, and a purge.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "api_fixture.h"
#include "backup/scenario_restore.h"
#include "ledger/books.h"
#include "report_roads.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

std::string form(std::string_view file) {
  return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n" + std::string(file) +
         "\r\n--B--\r\n";
}

class ReportRoadsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
    ASSERT_TRUE(pool().execute("UPDATE companies SET name = 'Mijn Administratie' WHERE id = 'default'"));
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                       "('default', 'BEG', 'Beginbalans', 'Opening'), ('default', 'MEMO', 'Memoriaal', 'Memorial')"));
    mendavor::testing::Books books(pool(), "default");
    books.account("1000").account("1300").account("8000", "ProfitLoss").account("4000", "ProfitLoss");
    books.book(2024, {{"1000", "100.00", "Debit"}, {"1300", "100.00", "Credit"}},
               {.period = 0, .journal = "BEG", .date = "2023-12-31"});
    int id = 1;
    for (int month = 1; month <= 12; ++month) {
      for (int k = 0; k < 3; ++k, ++id) {
        const std::string amount = fmt::format("{}.{}", 10 * month + k, k == 0 ? "5" : k == 1 ? "25" : "0");
        // Now and then a booking dated in the month after its period.
        const int dated = k == 2 && month % 4 == 0 ? month + 1 : month;
        const std::string date = dated > 12 ? "2025-01-03" : fmt::format("2024-{:02}-{:02}", dated, 4 + 9 * k);
        books.book(2024, {{k == 1 ? "4000" : "1000", amount, "Debit"}, {k == 1 ? "1000" : "8000", amount, "Credit"}},
                   {.period = month, .date = date});
      }
    }
    books.book(2023, {{"1000", "300.25", "Debit"}, {"8000", "300.25", "Credit"}}, {.period = 6});
    ASSERT_TRUE(pool().execute(
        "INSERT INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', ?1)", {id + 1}));
    ASSERT_TRUE(pool().execute("UPDATE transactions SET review_status = 'question' WHERE id % 5 = 0"));
  }

  // Every report of the company's 2024 answers alike by both roads.
  void expect_roads_agree(std::string_view company) {
    SCOPED_TRACE(company);
    const Date first{std::chrono::year{2024}, std::chrono::January, std::chrono::day{1}};
    const auto differing =
        differing_report_roads(pool(), report_road_targets(company, 2024, first), [&](const std::string& target) {
          auto answer = call("GET", target, {root_});
          return fmt::format("{} {}", answer.status, answer.body);
        });
    EXPECT_TRUE(differing.empty()) << fmt::format("{}", fmt::join(differing, "\n"));
  }

  std::string answer_text(const http::Response& answer, std::string_view key) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    const json::Value body = body_json(answer);
    const json::Value* value = body.is_object() ? body.find(key) : nullptr;
    return value && value->is_string() ? value->as_string() : std::string();
  }

  std::vector<std::uint8_t> image() {
    const auto target = dir_ / "image.db";
    EXPECT_TRUE(pool().execute("VACUUM INTO ?1", {target.string()}));
    std::ifstream in(target, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::pair<std::string, std::string> root_;
};

TEST_F(ReportRoadsTest, EveryBulkPathLeavesTotalsThatAnswerAsTheLines) {
  expect_roads_agree("default");

  auto exported = call("GET", "/api/v1/xaf/export?company_id=default&year=2024", {root_});
  ASSERT_EQ(exported.status, 200) << exported.body;
  auto imported = call("POST", "/api/v1/xaf/import?company_id=imp1",
                       {root_, {"content-type", "multipart/form-data; boundary=B"}}, form(exported.body));
  ASSERT_EQ(imported.status, 200) << imported.body;
  expect_roads_agree("imp1");

  const std::string scenario =
      answer_text(call_json("POST", "/api/v1/scenarios", {root_}, R"({"label":"Plan"})"), "scenario_id");
  ASSERT_FALSE(scenario.empty());
  expect_roads_agree(scenario);

  auto moved = call_json("POST", "/api/v1/bulk-edit/apply", {root_},
                         R"({"filter":{"account_id":"8000","fiscal_year":2024,"date_from":"2024-05-01"},)"
                         R"("action":{"type":"move_account","new_account_id":"4000"}})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto deleted = call_json("POST", "/api/v1/transactions/bulk", {root_},
                           R"({"company_id":"default","ids":[3,4,5,20],"action":"delete"})");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  expect_roads_agree("default");

  auto restored = backup::restore_backup_as_scenario(pool(), image(), "default", "mendavor_2024-12-31_10-00.db");
  ASSERT_TRUE(restored) << restored.error().message();
  expect_roads_agree(restored->scenario_id);

  auto purged = call("POST", "/api/v1/companies/purge?company_id=imp1&confirm=YES", {root_});
  ASSERT_EQ(purged.status, 200) << purged.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_review_counts WHERE company_id = 'imp1'"), 0);
  expect_roads_agree("imp1");
}

}  // namespace
}  // namespace mendavor::api::testing
