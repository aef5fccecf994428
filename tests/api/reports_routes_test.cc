// The report routes under /api/v1/reports, in-process: the query records and their refusals,
// the answers' JSON forms, the default years, the composed annual accounts and who
// reaches which company.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "support/books.h"
#include "support/scoped_time_zone.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::Books;

class ReportRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response get(const std::string& target, std::optional<std::pair<std::string, std::string>> as = {}) {
    return call("GET", "/api/v1/reports" + target, {as.value_or(admin_)});
  }
  json::Value get_json(const std::string& target) {
    auto response = get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    return body_json(response);
  }

  // FY2024 of company default: revenue credited 500 on 8000, costs debited 200 on 4000, the bank
  // 1000 between them.
  void book_the_year() {
    Books books(pool());
    books.account("1000").account("4000", "ProfitLoss").account("8000", "ProfitLoss");
    books.book(2024, {{"1000", "500", "Debit"}, {"8000", "500", "Credit"}});
    books.book(2024, {{"4000", "200", "Debit"}, {"1000", "200", "Credit"}});
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(ReportRoutesTest, QueryStringsThatDoNotFitTheirRecordAreRefusedBeforeAnyReport) {
  const std::pair<std::string, std::string> cases[] = {
      {"/trial-balance?fiscal_year=abc", "invalid digit found in string"},
      {"/balance-sheet?fiscal_year=", "cannot parse integer from empty string"},
      {"/profit-loss?fiscal_year=2147483648", "number too large to fit in target type"},
      {"/debtors?fiscal_year=-2147483649", "number too small to fit in target type"},
      {"/annual-accounts?fiscal_year=2024&fiscal_year=2025", "duplicate field `fiscal_year`"},
      {"/stats?fiscal_year=20%2024", "invalid digit found in string"},
      {"/comparison?year1=2023&year2=x", "invalid digit found in string"},
      {"/comparison?year2=1&year2=2", "duplicate field `year2`"},
  };
  for (const auto& [target, message] : cases) {
    auto response = get(target);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(response.body, "Failed to deserialize query string: " + message) << target;
  }
  // Names the record does not know are ignored; a signed year may carry its plus.
  EXPECT_EQ(get("/creditors?foo=bar&fiscal_year=%2B2024").status, 200);
  EXPECT_EQ(call("POST", "/api/v1/reports/trial-balance", {admin_}).status, 405);
}

TEST_F(ReportRoutesTest, ProfitAndLossAndDashboardOfAYear) {
  book_the_year();
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO mailbox_messages (company_id, imap_uid, received_at, status) VALUES "
                           "('default', 1, '2024-01-01', 'pending'), ('default', 2, '2024-01-01', 'pending'), "
                           "('default', 3, '2024-01-01', 'pending'), ('default', 4, '2024-01-01', 'processed'), "
                           "('acme', 1, '2024-01-01', 'pending');"));

  auto pl = get("/profit-loss?fiscal_year=2024");
  ASSERT_EQ(pl.status, 200) << pl.body;
  EXPECT_EQ(pl.body, R"({"company_id":"default","fiscal_year":2024,"from_date":"2024-01-01","to_date":"2024-12-31",)"
                     R"("revenue":[{"account_id":"8000","description":"Rekening 8000","amount":"500"}],)"
                     R"("expenses":[{"account_id":"4000","description":"Rekening 4000","amount":"200"}],)"
                     R"("total_revenue":"500","total_expenses":"200","net_result":"300",)"
                     R"("unplaced":[],"total_unplaced":"0"})");
  EXPECT_EQ(get("/stats?fiscal_year=2024").body,
            R"({"fiscal_year":2024,"revenue":"500","expenses":"200","profit":"300","unbooked_transactions":3})");
  EXPECT_EQ(get("/stats?fiscal_year=2023").body,
            R"({"fiscal_year":2023,"revenue":"0","expenses":"0","profit":"0","unbooked_transactions":3})");
}

TEST_F(ReportRoutesTest, StatementsAndComparisonTakeEveryAccountHoweverManyThereAre) {
  book_the_year();
  // 10,000 more accounts whose ids sort before all of the booked ones.
  ASSERT_TRUE(
      pool().execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                     "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                     "SELECT 'default', printf('0%05d', i), 'Leeg', 'ProfitLoss' FROM n"));

  json::Value tb = get_json("/trial-balance?fiscal_year=2024");
  std::vector<std::string> listed;
  for (const json::Value& line : tb.find("lines")->as_array()) listed.push_back(line.find("account_id")->as_string());
  EXPECT_EQ(listed, (std::vector<std::string>{"1000", "4000", "8000"}));
  EXPECT_EQ(tb.find("total_debit")->as_string(), "700");
  EXPECT_EQ(tb.find("total_credit")->as_string(), "700");
  EXPECT_EQ(json::to_string(tb.find("lines")->as_array().back()),
            R"({"account_id":"8000","description":"Rekening 8000","account_type":"ProfitLoss",)"
            R"("debit":"0","credit":"500","balance":"-500"})");

  EXPECT_EQ(get_json("/balance-sheet?fiscal_year=2024").find("total_assets")->as_string(), "300");
  EXPECT_EQ(get_json("/profit-loss?fiscal_year=2024").find("net_result")->as_string(), "300");
  EXPECT_EQ(get_json("/stats?fiscal_year=2024").find("revenue")->as_string(), "500");
  json::Value comparison = get_json("/comparison?year1=2023&year2=2024");
  EXPECT_EQ(comparison.find("lines")->as_array().size(), 3u);
  EXPECT_EQ(json::to_string(*comparison.find("totals")),
            R"({"year1_debit":"0","year1_credit":"0","year2_debit":"700","year2_credit":"700"})");
}

TEST_F(ReportRoutesTest, ComparisonLinesCarryBothYearsAndTheChange) {
  Books books(pool());
  books.account("8000", "ProfitLoss").account("1000");
  books.book(2023, {{"8000", "1000.00", "Credit"}, {"1000", "1000.00", "Debit"}});
  books.book(2024, {{"8000", "1200.00", "Credit"}, {"1000", "1200.00", "Debit"}});
  auto response = get("/comparison?year1=2023&year2=2024");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"type":"comparison","year1":2023,"year2":2024,"lines":[)"
                           R"({"account_id":"1000","description":"Rekening 1000","account_type":"Balance",)"
                           R"("year1_debit":"1000.00","year1_credit":"0","year1_balance":"1000.00",)"
                           R"("year2_debit":"1200.00","year2_credit":"0","year2_balance":"1200.00",)"
                           R"("difference":"200.00","percentage_change":"20.0"},)"
                           R"({"account_id":"8000","description":"Rekening 8000","account_type":"ProfitLoss",)"
                           R"("year1_debit":"0","year1_credit":"1000.00","year1_balance":"-1000.00",)"
                           R"("year2_debit":"0","year2_credit":"1200.00","year2_balance":"-1200.00",)"
                           R"("difference":"-200.00","percentage_change":"20.0"}],)"
                           R"("totals":{"year1_debit":"1000.00","year1_credit":"1000.00",)"
                           R"("year2_debit":"1200.00","year2_credit":"1200.00"}})");
}

TEST_F(ReportRoutesTest, DebtorsListOpenRelationsWithTheirNames) {
  Books books(pool());
  books.book(2023, {{"1300", "121.00", "Debit", "R1"}, {"8000", "100.00", "Credit"}, {"1500", "21.00", "Credit"}});
  auto response = get("/debtors?fiscal_year=2023");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"type":"debtors","fiscal_year":2023,"items":[{"relation_id":"R1","relation_name":null,)"
                           R"("debit":"121.00","credit":"0","balance":"121.00"}],"total_open":"121.00"})");
  EXPECT_EQ(get("/creditors?fiscal_year=2023").body,
            R"({"type":"creditors","fiscal_year":2023,"items":[],"total_open":"0"})");
}

TEST_F(ReportRoutesTest, AYearBeyondTheCalendarIsRefusedByEveryStatement) {
  for (std::string route : {"/trial-balance", "/balance-sheet", "/profit-loss", "/annual-accounts"}) {
    auto response = get(route + "?fiscal_year=300000");
    EXPECT_EQ(response.status, 400) << route;
    EXPECT_EQ(response.body,
              R"({"error":"error.query_value|field=fiscal_year&value=300000&allowed=1..9999",)"
              R"("error_key":"error.query_value","error_params":{"field":"fiscal_year","value":"300000",)"
              R"("allowed":"1..9999"}})")
        << route;
  }
}

TEST_F(ReportRoutesTest, AnnualAccountsEmbedTheReportsAsTheirOwnRoutesAnswer) {
  mendavor::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock::set_for_testing(*clock::parse_rfc3339("2024-12-31T23:30:00.250+00:00"));  // 2025 in Amsterdam
  ASSERT_TRUE(pool().execute("UPDATE companies SET name = 'Mijn Administratie' WHERE id = 'default'"));
  Books books(pool());
  books.account("1000").account("1300").account("8000", "ProfitLoss", "Omzet");
  books.book(2025, {{"1300", "121.00", "Debit", "R1"}, {"8000", "121.00", "Credit"}});
  books.book(2025, {{"1000", "50", "Debit"}, {"1300", "50", "Credit", "R1"}});

  json::Value set = get_json("/annual-accounts");
  EXPECT_EQ(set.find("type")->as_string(), "annual_accounts");
  EXPECT_EQ(set.find("company_id")->as_string(), "default");
  EXPECT_EQ(set.find("company_name")->as_string(), "Mijn Administratie");
  EXPECT_EQ(set.find("fiscal_year")->as_i64(), 2025);
  EXPECT_EQ(set.find("generated_at")->as_string(), "2025-01-01T00:30:00.250+01:00");
  const std::pair<std::string, std::string> parts[] = {
      {"trial_balance", "/trial-balance"}, {"balance_sheet", "/balance-sheet"},
      {"profit_loss", "/profit-loss"},     {"debtors", "/debtors"},
      {"creditors", "/creditors"},
  };
  for (const auto& [key, route] : parts) {
    EXPECT_EQ(json::to_string(*set.find(key)), get(route).body) << key;
  }
  EXPECT_EQ(set.find("profit_loss")->find("from_date")->as_string(), "2025-01-01");
  EXPECT_EQ(json::to_string(set.find("profit_loss")->find("revenue")->as_array().at(0)),
            R"({"account_id":"8000","description":"Rekening 8000","amount":"121.00","category":"Omzet"})");
  EXPECT_EQ(set.find("debtors")->find("total_open")->as_string(), "71.00");

  // A company without books has empty ones; a company without a row is not found.
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('nieuw', 'Nieuw BV')"));
  json::Value fresh = get_json("/annual-accounts?company_id=nieuw");
  EXPECT_EQ(fresh.find("company_name")->as_string(), "Nieuw BV");
  EXPECT_EQ(fresh.find("trial_balance")->find("lines")->as_array().size(), 0u);
  EXPECT_EQ(get("/annual-accounts?company_id=bakery").status, 404);
}

TEST_F(ReportRoutesTest, AbsentYearsComeFromTheLocalClockForACompanyWithoutPeriods) {
  mendavor::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock::set_for_testing(*clock::parse_rfc3339("2025-12-31T23:30:00+00:00"));  // 2026 in Amsterdam
  EXPECT_EQ(get_json("/stats").find("fiscal_year")->as_i64(), 2026);
  EXPECT_EQ(get_json("/debtors").find("fiscal_year")->as_i64(), 2026);
  EXPECT_EQ(get_json("/trial-balance").find("date")->as_string(), "2026-12-31");
  EXPECT_EQ(get_json("/monthly-trend").find("fiscal_year")->as_i64(), 2026);
  EXPECT_EQ(get_json("/profit-loss").find("to_date")->as_string(), "2026-12-31");
  const std::pair<std::string, std::pair<std::int64_t, std::int64_t>> comparisons[] = {
      {"", {2025, 2026}}, {"?year1=2020", {2020, 2026}}, {"?year2=2020", {2025, 2020}}};
  for (const auto& [query, years] : comparisons) {
    json::Value comparison = get_json("/comparison" + query);
    EXPECT_EQ(comparison.find("year1")->as_i64(), years.first) << query;
    EXPECT_EQ(comparison.find("year2")->as_i64(), years.second) << query;
  }
}

TEST_F(ReportRoutesTest, ACompanyIsReportedOnlyToWhoReachesIt) {
  Books(pool(), "beta").account("1000").book(2024, {{"1000", "5", "Debit"}});
  auto acme_only = session_header(add_session(add_user("jan", {{"acme", "Readonly"}}, {"acme"})));
  for (std::string route : {"/trial-balance", "/balance-sheet", "/profit-loss", "/debtors", "/creditors",
                            "/annual-accounts", "/comparison", "/stats"}) {
    EXPECT_EQ(get(route + "?company_id=beta", acme_only).status, 403) << route;
    EXPECT_EQ(get(route + "?company_id=acme", acme_only).status, 200) << route;
    EXPECT_EQ(get(route + "?company_id=", acme_only).status, 403) << route;
  }
  // The empty id is a company of its own, not "default", and no company has it.
  auto empty = get("/trial-balance?company_id=&fiscal_year=2024");
  EXPECT_EQ(empty.status, 404);
  EXPECT_EQ(body_json(empty).find("error")->as_string(), "Company '' not found");
  EXPECT_EQ(get_json("/trial-balance?company_id=beta&fiscal_year=2024").find("total_debit")->as_string(), "5");
}

}  // namespace
}  // namespace mendavor::api::testing
