// The reports at the accountant's own moments, through the routes: the liquidity trend's opening
// and the forecast's starting balance with and without a year-end close, the balance sheet with
// the year's result before and after the close, the debtors, creditors and aging in base amounts
// over the years up to the one asked, and the trends' labels and the missing bookings' passed
// periods in a fiscal year that starts in April.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

// A booking line with what the plain LineSpec lacks: a relation.
struct Line {
  std::string_view account;
  std::string_view side;
  std::string_view amount;
  std::string_view relation = {};
};

class ReportsYearEndTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"11000", "Balance"},
                  {"13000", "Balance"},
                  {"16000", "Balance"},
                  {"20000", "Balance"},
                  {"99997", "Balance"},
                  {"99998", "Balance"},
                  {"45000", "ProfitLoss"},
                  {"80000", "ProfitLoss"}});
    ASSERT_TRUE(pool().execute(
        "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Jansen'), ('default', 'R2', 'Smit')"));
  }

  // A booking in `currency` (the base currency when empty) at `rate`, through the booking route.
  void book_lines(std::int32_t year, int period, std::string_view date, const std::vector<Line>& lines,
                  std::string_view currency = {}, std::string_view rate = {}, std::string_view journal = "MEMO") {
    std::string json_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      json_lines +=
          fmt::format(R"({}{{"line_nr":{},"account_id":"{}","effective_date":"{}","description":"r","amount":"{}",)"
                      R"("debit_credit":"{}"{}}})",
                      i == 0 ? "" : ",", i + 1, l.account, date, l.amount, l.side,
                      l.relation.empty() ? std::string() : fmt::format(R"(,"relation_id":"{}")", l.relation));
    }
    const std::string money =
        currency.empty() ? std::string() : fmt::format(R"("currency":"{}","exchange_rate":"{}",)", currency, rate);
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                       "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial')"));
    auto booked = call_json("POST", "/api/v1/journals/book?force=true", {admin_},
                            fmt::format(R"({{"company_id":"default","id":0,"journal_id":"{}","description":"b",)"
                                        R"({}"period_number":{},"fiscal_year":{},"date":"{}","lines":[{}]}})",
                                        journal, money, period, year, date, json_lines));
    ASSERT_EQ(booked.status, 200) << booked.body;
  }

  void close(std::int32_t year, std::string_view query = {}) {
    auto closed = post(fmt::format("/api/v1/yearend/{}/close{}", year, query));
    ASSERT_EQ(closed.status, 200) << closed.body;
  }

  json::Value report(const std::string& target) {
    auto answer = get("/api/v1/reports" + target);
    EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
    return body_json(answer);
  }

  std::string opening(std::int32_t year) {
    return report(fmt::format("/liquidity-trend?fiscal_year={}", year)).find("opening_balance")->as_string();
  }

  // The trial balance's balance of `account` in `year`, "-" when it is not on it.
  std::string trial_balance_of(std::int32_t year, std::string_view account) {
    json::Value tb = report(fmt::format("/trial-balance?fiscal_year={}", year));
    for (const json::Value& line : tb.find("lines")->as_array()) {
      if (line.find("account_id")->as_string() == account) return line.find("balance")->as_string();
    }
    return "-";
  }

  // The balance sheet's sides and totals, without the dates.
  std::string sheet(std::int32_t year) {
    json::Value bs = report(fmt::format("/balance-sheet?fiscal_year={}", year));
    return fmt::format("assets {} liabilities {} totals {}/{} result {} with result {}/{}",
                       json::to_string(*bs.find("assets")), json::to_string(*bs.find("liabilities")),
                       bs.find("total_assets")->as_string(), bs.find("total_liabilities")->as_string(),
                       json::to_string(*bs.find("result_line")), bs.find("total_assets_with_result")->as_string(),
                       bs.find("total_liabilities_with_result")->as_string());
  }
};

TEST_F(ReportsYearEndTest, TheLiquidityTrendCountsTheCashAtTheYearsStartOnceWithAndWithoutAClose) {
  book_lines(2025, 3, "2025-03-10", {{"11000", "Debit", "1000.00"}, {"20000", "Credit", "1000.00"}});
  book_lines(2025, 5, "2025-05-10", {{"45000", "Debit", "100.00"}, {"11000", "Credit", "100.00"}});
  EXPECT_EQ(opening(2026), "900.00");  // no close: the earlier year's cash

  close(2025);
  EXPECT_EQ(trial_balance_of(2026, "11000"), "900.00");
  EXPECT_EQ(opening(2026), "900.00");  // the opening booking alone, not it and 2025 besides

  // A year closed without an opening booking counts through its own lines, from its opening on.
  book_lines(2026, 2, "2026-02-10", {{"11000", "Debit", "50.00"}, {"80000", "Credit", "50.00"}});
  close(2026, "?skip_opening_balance=true");
  EXPECT_EQ(opening(2027), "950.00");
  json::Value trend = report("/liquidity-trend?fiscal_year=2026");
  EXPECT_EQ(json::to_string(*trend.find("series")),
            R"([{"name":"Liquiditeit","values":["900.00","950.00","950.00","950.00","950.00","950.00","950.00",)"
            R"("950.00","950.00","950.00","950.00","950.00"]}])");
  EXPECT_EQ(opening(2025), "0");
}

// An account with a cash number typed profit and loss (as an audit file may type it) starts each
// year at zero, as the close treats it: its earlier years are no cash at the next year's start.
TEST_F(ReportsYearEndTest, ACashNumberedProfitAndLossAccountCarriesNothingIntoTheNextYear) {
  add_accounts({{"10500", "ProfitLoss"}});
  book_lines(2025, 3, "2025-03-10", {{"11000", "Debit", "1000.00"}, {"20000", "Credit", "1000.00"}});
  book_lines(2025, 4, "2025-04-10", {{"10500", "Debit", "200.00"}, {"80000", "Credit", "200.00"}});
  EXPECT_EQ(opening(2026), "1000.00");
  close(2025);
  EXPECT_EQ(trial_balance_of(2026, "10500"), "-");
  EXPECT_EQ(opening(2026), "1000.00");
}

TEST_F(ReportsYearEndTest, TheForecastStartsFromTodaysCashCountedOnceWithAndWithoutAClose) {
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-15T12:00:00+00:00"));
  auto starting = [&] { return report("/liquidity-forecast").find("starting_balance")->as_string(); };
  book_lines(2025, 3, "2025-03-10", {{"11000", "Debit", "1000.00"}, {"20000", "Credit", "1000.00"}});
  book_lines(2025, 5, "2025-05-10", {{"45000", "Debit", "100.00"}, {"11000", "Credit", "100.00"}});
  book_lines(2026, 2, "2026-02-10", {{"11000", "Debit", "50.00"}, {"80000", "Credit", "50.00"}});
  // Dated after today: not yet cash.
  book_lines(2026, 4, "2026-04-10", {{"11000", "Debit", "7.00"}, {"80000", "Credit", "7.00"}});
  EXPECT_EQ(starting(), "950.00");
  close(2025);
  EXPECT_EQ(starting(), "950.00");  // the opening booking of 2026 alone, not it and 2025 besides
  // Before the opening's day the closed year's own lines are the cash.
  clock::set_for_testing(*clock::parse_rfc3339("2025-12-31T12:00:00+00:00"));
  EXPECT_EQ(starting(), "900.00");
}

TEST_F(ReportsYearEndTest, AnOpeningEnteredByHandInPeriodZeroIsTheYearsStartWithoutAClose) {
  book_lines(2024, 6, "2024-06-10", {{"11000", "Debit", "300.00"}, {"20000", "Credit", "300.00"}});
  // The balances carried into 2025 by hand, as the books of another package would be.
  book_lines(2025, 0, "2025-01-01", {{"11000", "Debit", "300.00"}, {"20000", "Credit", "300.00"}});
  EXPECT_EQ(opening(2025), "300.00");
  EXPECT_EQ(opening(2026), "300.00");
}

TEST_F(ReportsYearEndTest, TheBalanceSheetBalancesWithTheYearsResultBeforeAndAfterTheClose) {
  book_lines(2025, 1, "2025-01-05", {{"11000", "Debit", "5000.00"}, {"20000", "Credit", "5000.00"}});
  book_lines(2025, 4, "2025-04-05", {{"11000", "Debit", "1000.00"}, {"80000", "Credit", "1000.00"}});
  const std::string assets = R"([{"account_id":"11000","description":"11000","amount":"6000.00"}])";
  EXPECT_EQ(sheet(2025), "assets " + assets +
                             R"( liabilities [{"account_id":"20000","description":"20000","amount":"5000.00"}])"
                             R"( totals 6000.00/5000.00 result {"side":"liabilities","account_id":"99998",)"
                             R"("description":"99998","amount":"1000.00"} with result 6000.00/6000.00)");

  // After the close the result stands on equity: 99998 is no asset, and the sheet still balances.
  close(2025);
  const std::string closed = "assets " + assets +
                             R"( liabilities [{"account_id":"20000","description":"20000","amount":"5000.00"},)"
                             R"({"account_id":"99997","description":"99997","amount":"1000.00"}])"
                             R"( totals 6000.00/6000.00 result null with result 6000.00/6000.00)";
  EXPECT_EQ(sheet(2025), closed);
  EXPECT_EQ(sheet(2026), closed);
}

TEST_F(ReportsYearEndTest, ALossStandsOnTheAssetsSideAndEquityNeverDoes) {
  book_lines(2025, 1, "2025-01-05", {{"11000", "Debit", "500.00"}, {"20000", "Credit", "500.00"}});
  book_lines(2025, 4, "2025-04-05", {{"45000", "Debit", "400.00"}, {"11000", "Credit", "400.00"}});
  EXPECT_EQ(sheet(2025), R"(assets [{"account_id":"11000","description":"11000","amount":"100.00"}])"
                         R"( liabilities [{"account_id":"20000","description":"20000","amount":"500.00"}])"
                         R"( totals 100.00/500.00 result {"side":"assets","account_id":"99998","description":"99998",)"
                         R"("amount":"400.00"} with result 500.00/500.00)");
  close(2025);
  // The loss debited to equity lowers the liabilities side instead of adding an asset.
  EXPECT_EQ(sheet(2025), R"(assets [{"account_id":"11000","description":"11000","amount":"100.00"}])"
                         R"( liabilities [{"account_id":"20000","description":"20000","amount":"500.00"},)"
                         R"({"account_id":"99997","description":"99997","amount":"-400.00"}])"
                         R"( totals 100.00/100.00 result null with result 100.00/100.00)");
}

TEST_F(ReportsYearEndTest, DebtorsCreditorsAndAgingCountBaseAmountsWithTheForeignAmountBeside) {
  clock::set_for_testing(*clock::parse_rfc3339("2025-06-15T12:00:00+00:00"));
  book_lines(2025, 6, "2025-06-01", {{"13000", "Debit", "1000.00", "R1"}, {"80000", "Credit", "1000.00"}}, "USD",
             "0.9");
  book_lines(2025, 6, "2025-06-02", {{"13000", "Debit", "121.00", "R2"}, {"80000", "Credit", "121.00"}});
  book_lines(2025, 6, "2025-06-03", {{"45000", "Debit", "200.00"}, {"16000", "Credit", "200.00", "R2"}}, "USD", "0.9");
  EXPECT_EQ(trial_balance_of(2025, "13000"), "1021.00");

  json::Value debtors = report("/debtors?fiscal_year=2025");
  EXPECT_EQ(json::to_string(*debtors.find("items")),
            R"([{"relation_id":"R1","relation_name":"Jansen","debit":"900.00","credit":"0","balance":"900.00",)"
            R"("foreign_amounts":[{"currency":"USD","amount":"1000.00"}]},)"
            R"({"relation_id":"R2","relation_name":"Smit","debit":"121.00","credit":"0","balance":"121.00"}])");
  EXPECT_EQ(debtors.find("total_open")->as_string(), "1021.00");
  json::Value creditors = report("/creditors?fiscal_year=2025");
  EXPECT_EQ(json::to_string(*creditors.find("items")),
            R"([{"relation_id":"R2","relation_name":"Smit","debit":"0","credit":"180.00","balance":"180.00",)"
            R"("foreign_amounts":[{"currency":"USD","amount":"200.00"}]}])");

  json::Value aging = report("/aging?fiscal_year=2025");
  EXPECT_EQ(json::to_string(aging.find("items")->as_array().at(0)),
            R"({"relation_id":"R1","relation_name":"Jansen","bucket_0_30":"900.00","bucket_31_60":"0",)"
            R"("bucket_61_90":"0","bucket_90_plus":"0","total":"900.00",)"
            R"("foreign_amounts":[{"currency":"USD","amount":"1000.00"}]})");
  EXPECT_EQ(aging.find("totals")->find("total")->as_string(), "1021.00");
}

TEST_F(ReportsYearEndTest, LastYearsOpenInvoiceStaysOnTheListAfterTheClose) {
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-15T12:00:00+00:00"));
  book_lines(2025, 11, "2025-11-20", {{"13000", "Debit", "121.00", "R1"}, {"80000", "Credit", "121.00"}});
  book_lines(2025, 12, "2025-12-01", {{"13000", "Debit", "50.00", "R2"}, {"80000", "Credit", "50.00"}});
  book_lines(2026, 2, "2026-02-10", {{"11000", "Debit", "21.00"}, {"13000", "Credit", "21.00", "R1"}});
  close(2025);
  // The opening booking carries 13000 without a relation: the relations' own lines still count.
  EXPECT_EQ(trial_balance_of(2026, "13000"), "150.00");
  json::Value debtors = report("/debtors?fiscal_year=2026");
  EXPECT_EQ(json::to_string(*debtors.find("items")),
            R"([{"relation_id":"R1","relation_name":"Jansen","debit":"121.00","credit":"21.00","balance":"100.00"},)"
            R"({"relation_id":"R2","relation_name":"Smit","debit":"50.00","credit":"0","balance":"50.00"}])");
  EXPECT_EQ(debtors.find("total_open")->as_string(), "150.00");
  EXPECT_EQ(report("/aging?fiscal_year=2026").find("totals")->find("total")->as_string(), "150.00");
  // A year's list holds nothing of the years after it.
  EXPECT_EQ(report("/debtors?fiscal_year=2025").find("total_open")->as_string(), "171.00");
}

TEST_F(ReportsYearEndTest, TheTrendsLabelEachPeriodByTheMonthItStartsIn) {
  set_setting("default", "fiscal_year_start_month", "4");
  const std::string april = R"(["apr","mei","jun","jul","aug","sep","okt","nov","dec","jan","feb","mrt"])";
  EXPECT_EQ(json::to_string(*report("/monthly-trend?fiscal_year=2031").find("labels")), april);
  EXPECT_EQ(json::to_string(*report("/liquidity-trend?fiscal_year=2031").find("labels")), april);
  EXPECT_EQ(json::to_string(*report("/monthly-trend?fiscal_year=2031&kind=revenue").find("labels")), april);
  // Stored periods are where the bookings go, so their months label them.
  ASSERT_TRUE(pool().execute(
      "WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 12) "
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
      "SELECT 'default', 2032, n, 'P', date('2032-07-01', '+' || (n - 1) || ' months'), "
      "date('2032-07-01', '+' || n || ' months', '-1 day') FROM p"));
  EXPECT_EQ(json::to_string(*report("/liquidity-trend?fiscal_year=2032").find("labels")),
            R"(["jul","aug","sep","okt","nov","dec","jan","feb","mrt","apr","mei","jun"])");
}

TEST_F(ReportsYearEndTest, MissingBookingsCountsTheCompanysOwnPeriodsAsPassed) {
  set_setting("default", "fiscal_year_start_month", "4");
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', "
                     "'BNK', 'Bank', 'Bank')"));
  book_lines(2025, 1, "2025-04-10", {{"11000", "Debit", "10.00"}, {"80000", "Credit", "10.00"}}, {}, {}, "BNK");
  auto empty_periods = [&](std::int32_t year) {
    std::vector<std::int64_t> periods;
    json::Value missing = report(fmt::format("/missing-bookings?fiscal_year={}", year));
    for (const json::Value& row : missing.find("items")->as_array()) {
      if (row.find("journal_id")->as_string() == "BNK")
        periods.push_back(row.find("period_number")->as_i64().value_or(0));
    }
    return periods;
  };
  // Mid-June 2025 April and May of the year from April 2025 have passed, not January to May.
  clock::set_for_testing(*clock::parse_rfc3339("2025-06-15T12:00:00+00:00"));
  EXPECT_EQ(empty_periods(2025), (std::vector<std::int64_t>{2}));
  // In February 2026 the year from April 2025 has run until January, and the next has not begun.
  clock::set_for_testing(*clock::parse_rfc3339("2026-02-10T12:00:00+00:00"));
  EXPECT_EQ(empty_periods(2025), (std::vector<std::int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_EQ(report("/missing-bookings?fiscal_year=2026").find("count")->as_i64(), 0);
}

// Equity stays on the liabilities side with a debit balance too, known by the account's RGS
// code, else its category, else the built-in charts' number range: the first an account has
// decides.
TEST_F(ReportsYearEndTest, EquityWithADebitBalanceIsANegativeLiabilityNeverAnAsset) {
  add_accounts({{"0600", "Balance"},
                {"0650", "Balance"},
                {"20500", "Balance"},
                {"21000", "Balance"},
                {"21500", "Balance"},
                {"23000", "Balance"}});
  ASSERT_TRUE(pool().execute_batch(
      "UPDATE ledger_accounts SET rgs_code = 'BEivKapKap' WHERE company_id = 'default' AND id = '0600';"
      "UPDATE ledger_accounts SET category = 'eigen Vermogen' WHERE company_id = 'default' AND id = '0650';"
      "UPDATE ledger_accounts SET rgs_code = 'BVorDebHad' WHERE company_id = 'default' AND id = '20500';"
      "UPDATE ledger_accounts SET category = 'Vorderingen' WHERE company_id = 'default' AND id = '21500';"));
  book_lines(2025, 1, "2025-01-05", {{"11000", "Debit", "1000.00"}, {"20000", "Credit", "1000.00"}});
  for (std::string_view account : {"0600", "0650", "20500", "21000", "21500", "23000"}) {
    book_lines(2025, 2, "2025-02-05", {{account, "Debit", "10.00"}, {"11000", "Credit", "10.00"}});
  }
  EXPECT_EQ(sheet(2025),
            R"(assets [{"account_id":"11000","description":"11000","amount":"940.00"},)"
            R"({"account_id":"20500","description":"20500","amount":"10.00"},)"  // an RGS receivable
            R"({"account_id":"21500","description":"21500","amount":"10.00"},)"  // a receivables category
            R"({"account_id":"23000","description":"23000","amount":"10.00"}])"  // outside the range
            R"( liabilities [{"account_id":"0600","description":"0600","amount":"-10.00"},)"
            R"({"account_id":"0650","description":"0650","amount":"-10.00"},)"
            R"({"account_id":"20000","description":"20000","amount":"1000.00"},)"
            R"({"account_id":"21000","description":"21000","amount":"-10.00"}])"
            R"( totals 970.00/970.00 result null with result 970.00/970.00)");
}

}  // namespace
}  // namespace mendavor::api::testing
