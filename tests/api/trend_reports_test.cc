// The trend and cash report routes under /api/v1/reports, in-process on a seeded database with
// the clock pinned: monthly trend, liquidity trend, aging, missing bookings and the liquidity
// forecast, their defaults, their query refusals and the answers' exact JSON.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

// Today, by both clocks: noon UTC keeps the local date the same in any zone of the test runs.
constexpr std::string_view kNow = "2025-06-15T12:00:00+00:00";

class TrendReportsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(pool().execute("DELETE FROM journals"));  // the test's own journals, dormant or not
    clock::set_for_testing(*clock::parse_rfc3339(kNow));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  void TearDown() override {
    clock::set_for_testing(std::nullopt);
    ApiTest::TearDown();
  }

  http::Response get(const std::string& target) { return call("GET", "/api/v1/reports" + target, {admin_}); }
  json::Value get_json(const std::string& target) {
    auto response = get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    return body_json(response);
  }
  static std::string days_ago(int days) { return format_date(add_days(*parse_date("2025-06-15"), -days)); }

  std::pair<std::string, std::string> admin_;
};

constexpr std::string_view kLabels =
    R"("labels":["jan","feb","mrt","apr","mei","jun","jul","aug","sep","okt","nov","dec"])";

TEST_F(TrendReportsTest, QueryStringsThatDoNotFitTheirRecordAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"/liquidity-forecast?weeks=-1", "invalid digit found in string"},
      {"/liquidity-forecast?weeks=4294967296", "number too large to fit in target type"},
      {"/liquidity-forecast?payment_days=9223372036854775808", "number too large to fit in target type"},
      {"/liquidity-forecast?payment_days=-9223372036854775809", "number too small to fit in target type"},
      {"/monthly-trend?fiscal_year=abc", "invalid digit found in string"},
      {"/aging?type=a&type=b", "duplicate field `type`"},
      {"/liquidity-trend?fiscal_year=", "cannot parse integer from empty string"},
      {"/missing-bookings?fiscal_year=2147483648", "number too large to fit in target type"},
  };
  for (const auto& [target, message] : cases) {
    auto response = get(target);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(response.body, "Failed to deserialize query string: " + message) << target;
  }
}

TEST_F(TrendReportsTest, MonthlyTrendSignsEachSideAndLeavesOutOpeningsAndOtherAccounts) {
  Books books(pool());
  books.account("8000", "ProfitLoss").account("4000", "ProfitLoss").account("9000", "ProfitLoss");
  books.account("8100").account("1000");
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('default', 'OPEN', 'Opening', 'Opening')"));
  books.book(2024, {{"8000", "1000", "Credit"}, {"1000", "1000", "Debit"}}, {.period = 3});
  books.book(2024, {{"8000", "200", "Debit"}, {"1000", "200", "Credit"}}, {.period = 3});      // a credit note
  books.book(2024, {{"4000", "50.00", "Credit"}, {"1000", "50.00", "Debit"}}, {.period = 5});  // a refund
  books.book(2024, {{"4000", "7.50", "Debit"}, {"4000", "7.50", "Credit"}}, {.period = 6});    // cancels out
  books.book(2024, {{"8000", "99", "Credit"}, {"1000", "99", "Debit"}}, {.period = 0});
  books.book(2024, {{"8000", "99", "Credit"}, {"1000", "99", "Debit"}}, {.period = 13});
  books.book(2024, {{"8000", "99", "Credit"}, {"1000", "99", "Debit"}}, {.period = 2, .journal = "OPEN"});
  books.book(2024, {{"8000", "99", "Credit"}, {"1000", "99", "Debit"}}, {.period = 2, .posted = false});
  books.book(2024, {{"9000", "99", "Credit"}, {"8100", "99", "Credit"}, {"1000", "198", "Debit"}}, {.period = 2});
  books.book(2024, {{"8000", "500", "Credit", std::nullopt, "450.00"}, {"1000", "450", "Debit"}}, {.period = 12});

  EXPECT_EQ(get("/monthly-trend?fiscal_year=2024").body,
            R"({"fiscal_year":2024,)" + std::string(kLabels) +
                R"(,"series":[{"name":"Omzet","values":["0","0","800","0","0","0","0","0","0","0","0","450.00"]},)"
                R"({"name":"Kosten","values":["0","0","0","0","-50.00","0.00","0","0","0","0","0","0"]}]})");
  EXPECT_EQ(get("/monthly-trend?fiscal_year=2024&kind=expense").body.find("Omzet"), std::string::npos);
  json::Value revenue = get_json("/monthly-trend?fiscal_year=2024&kind=revenue");
  EXPECT_EQ(revenue.find("series")->as_array().size(), 1u);
  // A series the trend does not know is refused, not answered empty.
  for (std::string kind : {"Revenue", "costs", ""}) {
    EXPECT_EQ(error_key(get("/monthly-trend?fiscal_year=2024&kind=" + kind)), "error.query_value") << kind;
  }
  // No year: the company's current fiscal year (without periods: the calendar year), both series.
  json::Value now = get_json("/monthly-trend");
  EXPECT_EQ(now.find("fiscal_year")->as_i64(), 2025);
  EXPECT_EQ(now.find("series")->as_array().size(), 2u);
}

// The trends read the books' period totals, which add amounts of up to two places in cents; an
// amount of more places (written by hand or by an older version) sends them to the lines, and
// both roads give the same texts.
TEST_F(TrendReportsTest, TrendsOverAnAmountOfMorePlacesThanCentsReadTheLines) {
  Books books(pool());
  books.account("8000", "ProfitLoss").account("1000");
  books.book(2024, {{"8000", "100", "Credit"}, {"1000", "100", "Debit"}}, {.period = 2});
  books.book(2024, {{"8000", "0.5", "Credit"}, {"1000", "0.50", "Debit"}}, {.period = 3});
  const std::string revenue_head = R"({"fiscal_year":2024,)" + std::string(kLabels) + R"(,"series":[{"name":"Omzet",)";
  EXPECT_EQ(get("/monthly-trend?fiscal_year=2024&kind=revenue").body,
            revenue_head + R"("values":["0","100","0.5","0","0","0","0","0","0","0","0","0"]}]})");
  EXPECT_EQ(json::to_string(*get_json("/liquidity-trend?fiscal_year=2024").find("series")),
            R"([{"name":"Liquiditeit","values":["0","100","100.50","100.50","100.50","100.50","100.50","100.50",)"
            R"("100.50","100.50","100.50","100.50"]}])");

  // Before the first start's pass has added the books up, the lines are read too.
  ASSERT_TRUE(pool().execute("DELETE FROM period_account_totals_complete"));
  EXPECT_EQ(get("/monthly-trend?fiscal_year=2024&kind=revenue").body,
            revenue_head + R"("values":["0","100","0.5","0","0","0","0","0","0","0","0","0"]}]})");
  ASSERT_TRUE(pool().execute("INSERT INTO period_account_totals_complete (id, added_up_at) VALUES (1, 'now')"));

  books.book(2024, {{"8000", "10.005", "Credit"}, {"1000", "10.005", "Debit"}}, {.period = 1});
  EXPECT_EQ(get("/monthly-trend?fiscal_year=2024&kind=revenue").body,
            revenue_head + R"("values":["10.005","100","0.5","0","0","0","0","0","0","0","0","0"]}]})");
  EXPECT_EQ(json::to_string(*get_json("/liquidity-trend?fiscal_year=2024").find("series")),
            R"([{"name":"Liquiditeit","values":["10.005","110.005","110.505","110.505","110.505","110.505",)"
            R"("110.505","110.505","110.505","110.505","110.505","110.505"]}])");
}

TEST_F(TrendReportsTest, LiquidityTrendRunsFromTheOpeningThroughTheTwelvePeriods) {
  Books books(pool());
  for (std::string_view id : {"1000", "1100", "11A", "110", "1200", "0100", "8000"}) books.account(id);
  books.book(2023, {{"1000", "1000.00", "Debit"}, {"8000", "1000.00", "Credit"}});
  books.book(2024, {{"1100", "25", "Debit"}, {"8000", "25", "Credit"}}, {.period = 0});
  books.book(2024, {{"1000", "800", "Debit"}, {"8000", "800", "Credit"}}, {.period = 3});
  books.book(2024, {{"11A", "5", "Debit"}, {"110", "5", "Credit"}}, {.period = 4});  // both cash: no change
  books.book(2024, {{"1200", "70", "Debit"}, {"0100", "70", "Credit"}}, {.period = 5});
  books.book(2024, {{"1000", "60", "Debit"}, {"8000", "60", "Credit"}}, {.period = 6, .posted = false});
  books.book(2025, {{"1000", "40", "Debit"}, {"8000", "40", "Credit"}});

  // 2024 has an opening (a posted booking in period 0): the cash starts from it, not from it and
  // the earlier years it carries.
  EXPECT_EQ(get("/liquidity-trend?fiscal_year=2024").body,
            R"({"fiscal_year":2024,"opening_balance":"25",)" + std::string(kLabels) +
                R"(,"series":[{"name":"Liquiditeit","values":["25","25","825","825","825",)"
                R"("825","825","825","825","825","825","825"]}]})");
  // 2025 has none: the years from the latest opening on.
  EXPECT_EQ(get_json("/liquidity-trend?fiscal_year=2025").find("opening_balance")->as_string(), "825");
  EXPECT_EQ(get_json("/liquidity-trend?fiscal_year=2023").find("opening_balance")->as_string(), "0");
  json::Value empty = get_json("/liquidity-trend?fiscal_year=2024&company_id=beta");
  EXPECT_EQ(empty.find("opening_balance")->as_string(), "0");
  EXPECT_EQ(json::to_string(empty.find("series")->as_array()[0]),
            R"({"name":"Liquiditeit","values":["0","0","0","0","0","0","0","0","0","0","0","0"]})");
}

TEST_F(TrendReportsTest, AgingBucketsEachLineByItsOwnDateAndDropsSettledRelations) {
  Books books(pool());
  books.account("1300").account("1600").account("8000").relation("D1", "Klant");
  auto on = [&](int days, std::vector<mendavor::testing::BookLine> lines) {
    books.book(2025, lines, {.date = days_ago(days)});
  };
  on(100, {{"1300", "100", "Debit", "D1"}, {"8000", "100", "Credit"}});  // invoice
  on(10, {{"1300", "40", "Credit", "D1"}, {"8000", "40", "Debit"}});     // part payment
  on(100, {{"1300", "100", "Debit", "D2"}, {"8000", "100", "Credit"}});  // paid in full: left out
  on(10, {{"1300", "100", "Credit", "D2"}, {"8000", "100", "Debit"}});
  on(45, {{"1600", "30", "Credit", "C1"}, {"8000", "30", "Debit"}});

  EXPECT_EQ(get("/aging?fiscal_year=2025").body,
            R"({"type":"debtors","fiscal_year":2025,"date":"2025-06-15","items":[)"
            R"({"relation_id":"D1","relation_name":"Klant","bucket_0_30":"-40","bucket_31_60":"0",)"
            R"("bucket_61_90":"0","bucket_90_plus":"100","total":"60"}],)"
            R"("totals":{"bucket_0_30":"-40","bucket_31_60":"0","bucket_61_90":"0","bucket_90_plus":"100",)"
            R"("total":"60"}})");
  json::Value creditors = get_json("/aging?fiscal_year=2025&type=creditors");
  EXPECT_EQ(json::to_string(creditors.find("items")->as_array()[0]),
            R"({"relation_id":"C1","relation_name":null,"bucket_0_30":"0","bucket_31_60":"30",)"
            R"("bucket_61_90":"0","bucket_90_plus":"0","total":"30"})");
  // Any other type is refused rather than answered as the debtors side.
  EXPECT_EQ(error_key(get("/aging?fiscal_year=2025&type=Creditors")), "error.query_value");
  EXPECT_EQ(
      get_json("/aging?fiscal_year=2025&type=debtors").find("items")->as_array()[0].find("relation_id")->as_string(),
      "D1");
  EXPECT_EQ(json::to_string(*get_json("/aging?fiscal_year=2024").find("totals")),
            R"({"bucket_0_30":"0","bucket_31_60":"0","bucket_61_90":"0","bucket_90_plus":"0","total":"0"})");
}

TEST_F(TrendReportsTest, MissingBookingsListsEmptyPassedMonthsThenDormantJournals) {
  EXPECT_EQ(get("/missing-bookings?fiscal_year=2999").body, R"({"year":2999,"count":0,"items":[]})");

  Books books(pool(), "acme");
  books.account("1000").account("8000");
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
      "('acme', 'BNK', 'Bank', 'Bank'), ('acme', 'KAS', 'Kas', 'Cash'), ('acme', 'VRK', 'Verkoop', 'Sales'), "
      "('acme', 'MEM', 'Memoriaal', 'Memorial')"));
  for (int period = 1; period <= 12; ++period) {
    if (period != 6) books.book(2023, {{"1000", "1", "Debit"}, {"8000", "1", "Credit"}}, {period, true, "BNK"});
  }
  books.book(2023, {{"1000", "1", "Debit"}, {"8000", "1", "Credit"}}, {0, true, "VRK"});   // period 0 only
  books.book(2023, {{"1000", "1", "Debit"}, {"8000", "1", "Credit"}}, {6, false, "KAS"});  // unposted only
  books.book(2025, {{"1000", "1", "Debit"}, {"8000", "1", "Credit"}}, {7, true, "BNK"});   // after the scope

  EXPECT_EQ(get("/missing-bookings?company_id=acme&fiscal_year=2023").body,
            R"({"year":2023,"count":3,"items":[)"
            R"({"type":"empty_month","journal_id":"BNK","journal_description":"Bank","journal_type":"Bank",)"
            R"("period_number":6,"year":2023},)"
            R"({"type":"dormant_journal","journal_id":"KAS","journal_description":"Kas","journal_type":"Cash",)"
            R"("year":2023},)"
            R"({"type":"dormant_journal","journal_id":"VRK","journal_description":"Verkoop",)"
            R"("journal_type":"Sales","year":2023}]})");
  // June of this year: periods 1 to 5 have passed; later bookings do not wake a journal up.
  json::Value now = get_json("/missing-bookings?company_id=acme");
  EXPECT_EQ(now.find("year")->as_i64(), 2025);
  std::vector<std::int64_t> bank_periods;
  for (const json::Value& row : now.find("items")->as_array()) {
    if (row.find("journal_id")->as_string() == "BNK") bank_periods.push_back(*row.find("period_number")->as_i64());
  }
  EXPECT_EQ(bank_periods, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

TEST_F(TrendReportsTest, LiquidityForecastPlacesOpenInvoicesAndTemplateRunsInTheirWeeks) {
  Books books(pool());
  books.account("1000").account("1300").account("1600").account("8000");
  books.book(2025, {{"1000", "300.00", "Debit"}, {"8000", "300.00", "Credit"}}, {.date = days_ago(1)});
  books.book(2025, {{"1000", "999", "Debit"}, {"8000", "999", "Credit"}}, {.date = "2025-06-16"});  // tomorrow
  const std::string today = "2025-06-15";
  books.book(2025, {{"1300", "1210.00", "Debit", "D1", std::nullopt, "F1"}, {"8000", "1210.00", "Credit"}},
             {.period = 6, .date = today});
  books.book(2025, {{"1600", "100.00", "Credit", "C1", std::nullopt, "I1"}, {"8000", "100.00", "Debit"}},
             {.period = 6, .date = days_ago(40)});  // overdue: this week
  books.book(2025, {{"1300", "100.00", "Debit", "D2", std::nullopt, "F2"}, {"8000", "100.00", "Credit"}},
             {.period = 6, .date = days_ago(5)});
  books.book(2025, {{"1300", "99.995", "Credit", "D2", std::nullopt, "F2"}, {"8000", "99.995", "Debit"}},
             {.period = 6, .date = days_ago(5)});  // 0.005 open: settled
  books.book(2025, {{"1300", "50", "Debit", "D3", std::nullopt, "F3"}, {"8000", "50", "Credit"}},
             {.period = 0, .date = today});  // an opening: never open
  ASSERT_TRUE(pool().execute(
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, is_recurring, recurrence_interval, "
      "recurring_day, next_run_date) VALUES "
      R"(('huur', 'default', 'Huur', 'MEMO', '[{"account_id":"1100","amount":"500.00","debit_credit":"Credit"},)"
      R"({"account_id":"4300","amount":"500.00","debit_credit":"Debit"}]', 1, 'weekly', NULL, '2025-06-15'),)"
      R"(('oud', 'default', 'Oud', 'MEMO', '[{"account_id":"1000","amount":"1"}]', 1, 'monthly', 1, '2010-01-01'),)"
      R"(('kapot', 'default', 'Kapot', 'MEMO', 'geen json', 1, 'monthly', 1, '2025-06-20'))"));

  json::Value forecast = get_json("/liquidity-forecast?weeks=6");
  EXPECT_EQ(forecast.find("starting_balance")->as_string(), "300.00");
  EXPECT_EQ(forecast.find("as_of")->as_string(), today);
  EXPECT_EQ(forecast.find("payment_days")->as_i64(), 30);
  const auto& weeks = forecast.find("items")->as_array();
  ASSERT_EQ(weeks.size(), 6u);
  EXPECT_EQ(json::to_string(weeks[0]), R"({"week":1,"week_ending":"2025-06-22","inflow":"0","outflow":"600.00",)"
                                       R"("net":"-600.00","balance":"-300.00"})");
  EXPECT_EQ(weeks[4].find("inflow")->as_string(), "1210.00");   // due in 30 days: week 5
  EXPECT_EQ(weeks[5].find("outflow")->as_string(), "1000.00");  // day 35 and the horizon end, day 42
  EXPECT_EQ(weeks[5].find("balance")->as_string(), "-2090.00");

  EXPECT_EQ(get_json("/liquidity-forecast?weeks=1").find("items")->as_array().size(), 1u);
  EXPECT_EQ(get_json("/liquidity-forecast?weeks=52").find("items")->as_array().size(), 52u);
  EXPECT_EQ(get_json("/liquidity-forecast").find("items")->as_array().size(), 12u);
  // A term beyond the horizon: the last week, and the value given is echoed.
  json::Value far = get_json("/liquidity-forecast?weeks=4&payment_days=365");
  EXPECT_EQ(far.find("payment_days")->as_i64(), 365);
  EXPECT_EQ(far.find("items")->as_array()[3].find("inflow")->as_string(), "1210.00");
  // Weeks and terms outside what the forecast takes are refused, not held to it.
  for (std::string_view bad : {"weeks=0", "weeks=53", "payment_days=-1", "payment_days=366"}) {
    auto refused = get("/liquidity-forecast?" + std::string(bad));
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(error_key(refused), "error.query_value") << bad;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
