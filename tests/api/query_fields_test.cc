// Every query field a GET route reads is checked: an impossible day, an unknown choice or a number
// out of range answers 400 naming the field and what it may hold, and a sibling route's name for
// a field (`year` where the route reads `fiscal_year`) answers 400 naming the right one, instead
// of figures for something that was not asked. And the asked days and years are the ones answered.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api_fixture.h"
#include "ledger/books.h"
#include "support/books.h"
#include "support/scoped_time_zone.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::Books;

class QueryFieldsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response get(const std::string& target) { return call("GET", target, {admin_}); }
  json::Value get_json(const std::string& target) {
    auto response = get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    return body_json(response);
  }

  // FY2024 of company default: revenue of 100 on 31 March, 40 on 1 April and 7 on 15 November,
  // each received on the bank.
  void book_three_sales() {
    Books books(pool());
    books.account("1000").account("8000", "ProfitLoss");
    books.book(2024, {{"8000", "100", "Credit"}, {"1000", "100", "Debit"}}, {.date = "2024-03-31"});
    books.book(2024, {{"8000", "40", "Credit"}, {"1000", "40", "Debit"}}, {.date = "2024-04-01"});
    books.book(2024, {{"8000", "7", "Credit"}, {"1000", "7", "Debit"}}, {.date = "2024-11-15"});
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(QueryFieldsTest, AValueTheRouteCannotUseIsRefusedNamingTheFieldAndWhatItMayHold) {
  struct Case {
    std::string target;
    std::string field;
    std::string value;
    std::string allowed;
  };
  const Case cases[] = {
      // reports
      {"/api/v1/reports/trial-balance?date=2025-02-30", "date", "2025-02-30", "YYYY-MM-DD"},
      {"/api/v1/reports/balance-sheet?date=30-06-2025", "date", "30-06-2025", "YYYY-MM-DD"},
      {"/api/v1/reports/profit-loss?from=gisteren", "from", "gisteren", "YYYY-MM-DD"},
      {"/api/v1/reports/profit-loss?fiscal_year=2024&to=2025-01-01", "to", "2025-01-01", "2024-01-01..2024-12-31"},
      {"/api/v1/reports/profit-loss?from=2024-06-01&to=2024-05-31", "from", "2024-06-01", "..2024-05-31"},
      {"/api/v1/reports/aging?type=bogus", "type", "bogus", "debtors,creditors"},
      {"/api/v1/reports/monthly-trend?kind=bogus", "kind", "bogus", "both,revenue,expense"},
      {"/api/v1/reports/liquidity-forecast?weeks=0", "weeks", "0", "1..52"},
      {"/api/v1/reports/liquidity-forecast?payment_days=-5", "payment_days", "-5", "0..365"},
      {"/api/v1/reports/stats?fiscal_year=0", "fiscal_year", "0", "1..9999"},
      {"/api/v1/reports/profit-loss?fiscal_year=300000", "fiscal_year", "300000", "1..9999"},
      {"/api/v1/reports/comparison?year1=10000", "year1", "10000", "1..9999"},
      // a sent value is echoed without splitting the error's parameters
      {"/api/v1/reports/aging?type=a%26b%7Cc", "type", "a%26b%7Cc", "debtors,creditors"},
      // other families
      {"/api/v1/bank/open-items?kind=bogus", "kind", "bogus", "debtor,creditor"},
      {"/api/v1/bank/open-items?amount=veel", "amount", "veel", "a decimal number"},
      {"/api/v1/margin/report?fiscal_year=2025&quarter=9", "quarter", "9", "1..4"},
      {"/api/v1/margin/goods?status=lost", "status", "lost", "in_stock,sold,written_off"},
      {"/api/v1/margin/goods?date_from=2025-13-01", "date_from", "2025-13-01", "YYYY-MM-DD"},
      {"/api/v1/time-entries?from=2025-02-30", "from", "2025-02-30", "YYYY-MM-DD"},
      {"/api/v1/currency/convert?amount=1&from=USD&date=2025-02-30", "date", "2025-02-30", "YYYY-MM-DD"},
      {"/api/v1/vat/rates/effective?vat_code_id=H21&date=2025-02-30", "date", "2025-02-30", "YYYY-MM-DD"},
      {"/api/v1/ledger?sort_dir=sideways", "sort_dir", "sideways", "asc,desc"},
      {"/api/v1/ledger?account_type=Asset", "account_type", "Asset", "Balance,ProfitLoss,B,P"},
      {"/api/v1/ledger/balance?id=1000&fiscal_year=0", "fiscal_year", "0", "1..9999"},
      {"/api/v1/transactions?sort_by=amount", "sort_by", "amount", "id,date,description,journal_id"},
      {"/api/v1/relations?sort_by=zip", "sort_by", "zip", "id,name,telephone,tax_ident,email,city"},
      {"/api/v1/mailbox/messages?status=bogus", "status", "bogus", "pending,processed,dismissed,error,all"},
      {"/api/v1/questions/threads?status=bogus", "status", "bogus", "open,resolved,all"},
      {"/api/v1/audit/export?format=pdf", "format", "pdf", "csv"},
      {"/api/v1/account-rules/suggestions?scope=bogus", "scope", "bogus", "company,global,all"},
      {"/api/v1/account-rules/export?kind=bogus", "kind", "bogus", "both,suggestion,exclusion"},
      {"/api/v1/annual-report/multi-year?years=11", "years", "11", "2..10"},
      {"/api/v1/periods?year=0", "year", "0", "1..9999"},
      {"/api/v1/kor/status?year=10000", "year", "10000", "1..9999"},
      {"/api/v1/xaf/export?year=0", "year", "0", "1..9999"},
  };
  for (const Case& c : cases) {
    auto response = get(c.target);
    ASSERT_EQ(response.status, 400) << c.target << ": " << response.body;
    json::Value body = body_json(response);
    EXPECT_EQ(error_key(response), "error.query_value") << c.target;
    EXPECT_EQ(json::to_string(*body.find("error_params")),
              json::to_string(json::parse(R"({"field":")" + c.field + R"(","value":")" + c.value + R"(","allowed":")" +
                                          c.allowed + R"("})")
                                  .value_or(json::Value())))
        << c.target;
  }
}

TEST_F(QueryFieldsTest, AFieldTheRouteDoesNotReadIsRefusedNamingTheOneThatDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/api/v1/reports/liquidity-trend?year=2025", R"({"field":"year","use":"fiscal_year"})"},
      {"/api/v1/reports/trial-balance?year=2025", R"({"field":"year","use":"fiscal_year"})"},
      {"/api/v1/ledger/balance?id=1000&year=2025", R"({"field":"year","use":"fiscal_year"})"},
      {"/api/v1/periods?fiscal_year=2025", R"({"field":"fiscal_year","use":"year"})"},
      {"/api/v1/kor/status?fiscal_year=2025", R"({"field":"fiscal_year","use":"year"})"},
      {"/api/v1/margin/goods?from=2025-01-01", R"({"field":"from","use":"date_from"})"},
      {"/api/v1/time-entries?date_to=2025-01-01", R"({"field":"date_to","use":"to"})"},
      // the statements read the days that cut them, and the year-only reports none
      {"/api/v1/reports/profit-loss?date=2025-06-30", R"({"field":"date","use":"from,to"})"},
      {"/api/v1/reports/trial-balance?to=2025-06-30", R"({"field":"to","use":"date"})"},
      {"/api/v1/reports/debtors?date=2025-06-30", R"({"field":"date","use":"fiscal_year"})"},
      {"/api/v1/reports/annual-accounts?from=2025-01-01", R"({"field":"from","use":"fiscal_year"})"},
      // the comparison takes its whole years from year1 and year2 alone
      {"/api/v1/reports/comparison?fiscal_year=2024", R"({"field":"fiscal_year","use":"year1,year2"})"},
      {"/api/v1/reports/comparison?year1=2023&year=2024", R"({"field":"year","use":"year1,year2"})"},
      {"/api/v1/reports/comparison?to=2024-06-30", R"({"field":"to","use":"year1,year2"})"},
  };
  for (const auto& [target, params] : cases) {
    auto response = get(target);
    ASSERT_EQ(response.status, 400) << target << ": " << response.body;
    EXPECT_EQ(error_key(response), "error.query_field") << target;
    EXPECT_EQ(json::to_string(*body_json(response).find("error_params")), params) << target;
  }
  // A key no sibling route reads is ignored, as before.
  EXPECT_EQ(get("/api/v1/reports/stats?foo=bar").status, 200);
  EXPECT_EQ(get("/api/v1/reports/comparison?year1=2023&year2=2024&foo=bar").status, 200);
}

TEST_F(QueryFieldsTest, AProfitAndLossFromToCountsOnlyTheBookingsDatedInIt) {
  book_three_sales();
  // No fiscal_year: the year is the one the asked days fall in.
  json::Value quarter = get_json("/api/v1/reports/profit-loss?from=2024-04-01&to=2024-06-30");
  EXPECT_EQ(quarter.find("fiscal_year")->as_i64(), 2024);
  EXPECT_EQ(quarter.find("from_date")->as_string(), "2024-04-01");
  EXPECT_EQ(quarter.find("to_date")->as_string(), "2024-06-30");
  EXPECT_EQ(quarter.find("total_revenue")->as_string(), "40");
  // Open ends take the year's first and last day.
  EXPECT_EQ(get_json("/api/v1/reports/profit-loss?fiscal_year=2024&to=2024-03-31").find("total_revenue")->as_string(),
            "100");
  EXPECT_EQ(get_json("/api/v1/reports/profit-loss?from=2024-04-02").find("total_revenue")->as_string(), "7");
  EXPECT_EQ(get_json("/api/v1/reports/profit-loss?fiscal_year=2024").find("total_revenue")->as_string(), "147");
}

TEST_F(QueryFieldsTest, ATrialBalanceOrBalanceSheetWithADateAnswersThePeriodItCovers) {
  book_three_sales();
  json::Value tb = get_json("/api/v1/reports/trial-balance?date=2024-04-01");
  EXPECT_EQ(tb.find("date")->as_string(), "2024-04-01");
  EXPECT_EQ(tb.find("fiscal_year")->as_i64(), 2024);
  EXPECT_EQ(tb.find("from")->as_string(), "2024-01-01");
  EXPECT_EQ(tb.find("to")->as_string(), "2024-04-01");
  EXPECT_EQ(tb.find("total_debit")->as_string(), "140");

  json::Value bs = get_json("/api/v1/reports/balance-sheet?fiscal_year=2024&date=2024-03-31");
  EXPECT_EQ(bs.find("total_assets")->as_string(), "100");
  // No date: the whole year, named by its last day.
  json::Value year = get_json("/api/v1/reports/balance-sheet?fiscal_year=2024");
  EXPECT_EQ(year.find("date")->as_string(), "2024-12-31");
  EXPECT_EQ(year.find("total_assets")->as_string(), "147");
}

TEST_F(QueryFieldsTest, AMissingYearIsTheCompanysCurrentFiscalYear) {
  mendavor::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock::set_for_testing(*clock::parse_rfc3339("2026-02-10T12:00:00+00:00"));
  // Company default keeps its books from April to March: 10 February 2026 lies in fiscal year 2025.
  ASSERT_TRUE(pool().execute(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'fiscal_year_start_month', '4')"));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2025));
  for (std::string route : {"/api/v1/reports/stats", "/api/v1/reports/debtors", "/api/v1/reports/trial-balance",
                            "/api/v1/reports/monthly-trend", "/api/v1/reports/liquidity-trend", "/api/v1/reports/aging",
                            "/api/v1/reports/annual-accounts"}) {
    EXPECT_EQ(get_json(route).find("fiscal_year")->as_i64(), 2025) << route;
  }
  json::Value pl = get_json("/api/v1/reports/profit-loss");
  EXPECT_EQ(pl.find("from_date")->as_string(), "2025-04-01");
  EXPECT_EQ(pl.find("to_date")->as_string(), "2026-03-31");
  json::Value comparison = get_json("/api/v1/reports/comparison");
  EXPECT_EQ(comparison.find("year1")->as_i64(), 2024);
  EXPECT_EQ(comparison.find("year2")->as_i64(), 2025);
  EXPECT_EQ(get_json("/api/v1/periods").as_array().size(), 12u);  // the periods of 2025
  // A company without stored periods follows its start month (company default's, without its own).
  EXPECT_EQ(get_json("/api/v1/reports/stats?company_id=acme").find("fiscal_year")->as_i64(), 2025);
  ASSERT_TRUE(pool().execute(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('acme', 'fiscal_year_start_month', '1')"));
  EXPECT_EQ(get_json("/api/v1/reports/stats?company_id=acme").find("fiscal_year")->as_i64(), 2026);
}

}  // namespace
}  // namespace mendavor::api::testing
