// Books written before every booking was checked can hold lines on an account without a ledger
// row, bookings in a journal without a row and lines naming a relation that does not exist. The
// reports still count such lines, the audit-file export refuses to leave them out, and the
// integrity check names them; once the rows exist, the export is whole again and valid.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "support/books.h"
#include "support/xaf_schema.h"
#include "xaf/xaf32_reader.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

class MissingRowsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
    Books books(pool(), "acme");
    books.account("1000").account("8000", "ProfitLoss").relation("R1", "Klant");
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEMO', "
        "'Memo', 'Memorial')"));
    // 9999 and 1100 have no ledger row, GHOST no journal row, R9 no relation row.
    books.book(2024, {{"1000", "121.00", "Debit", "R1"}, {"8000", "100.00", "Credit"}, {"9999", "21.00", "Credit"}});
    books.book(2024, {{"1000", "50.00", "Debit"}, {"8000", "50.00", "Credit", "R9"}}, {.journal = "GHOST"});
    books.book(2024, {{"1100", "10.00", "Debit"}, {"8000", "10.00", "Credit"}}, {.period = 2});
  }

  http::Response get(const std::string& target) { return call("GET", target, {admin_}); }
  json::Value get_json(const std::string& target) {
    auto response = get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    return body_json(response);
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(MissingRowsTest, TheStatementsCountALineWhoseAccountHasNoLedgerRowUnderItsId) {
  json::Value tb = get_json("/api/v1/reports/trial-balance?company_id=acme&fiscal_year=2024");
  EXPECT_EQ(tb.find("total_debit")->as_string(), "181.00");
  EXPECT_EQ(tb.find("total_credit")->as_string(), "181.00");
  const json::Value::Array& lines = tb.find("lines")->as_array();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(json::to_string(lines[1]), R"({"account_id":"1100","description":"","account_type":null,)"
                                       R"("debit":"10.00","credit":"0","balance":"10.00"})");
  EXPECT_EQ(json::to_string(lines[3]), R"({"account_id":"9999","description":"","account_type":null,)"
                                       R"("debit":"0","credit":"21.00","balance":"-21.00"})");

  // Without a type neither statement can place them: both list them apart, outside their totals.
  const std::string unplaced = R"("unplaced":[{"account_id":"1100","description":"","debit":"10.00","credit":"0",)"
                               R"("balance":"10.00"},{"account_id":"9999","description":"","debit":"0",)"
                               R"("credit":"21.00","balance":"-21.00"}],"total_unplaced":"-11.00"})";
  // With the year's result the sheet's two sides differ by what is unplaced, and by nothing else.
  auto sheet = get("/api/v1/reports/balance-sheet?company_id=acme&fiscal_year=2024&date=2024-12-31");
  EXPECT_EQ(sheet.body,
            R"({"company_id":"acme","date":"2024-12-31","fiscal_year":2024,"from":"2024-01-01",)"
            R"("to":"2024-12-31",)"
            R"("assets":[{"account_id":"1000","description":"Rekening 1000","amount":"171.00"}],)"
            R"("liabilities":[],"total_assets":"171.00","total_liabilities":"0",)"
            R"("result_line":{"side":"liabilities","account_id":"99998","description":"Resultaat boekjaar",)"
            R"("amount":"160.00"},"total_assets_with_result":"171.00","total_liabilities_with_result":)"
            R"("160.00",)" +
                unplaced);
  auto pl = get("/api/v1/reports/profit-loss?company_id=acme&fiscal_year=2024");
  EXPECT_EQ(pl.body, R"({"company_id":"acme","fiscal_year":2024,"from_date":"2024-01-01","to_date":"2024-12-31",)"
                     R"("revenue":[{"account_id":"8000","description":"Rekening 8000","amount":"160.00"}],)"
                     R"("expenses":[],"total_revenue":"160.00","total_expenses":"0","net_result":"160.00",)" +
                         unplaced);

  json::Value comparison = get_json("/api/v1/reports/comparison?company_id=acme&year1=2023&year2=2024");
  EXPECT_EQ(json::to_string(*comparison.find("totals")),
            R"({"year1_debit":"0","year1_credit":"0","year2_debit":"181.00","year2_credit":"181.00"})");
  EXPECT_EQ(comparison.find("lines")->as_array().back().find("account_id")->as_string(), "9999");
  EXPECT_TRUE(comparison.find("lines")->as_array().back().find("account_type")->is_null());

  // The cash of 1100 is there with or without its ledger row: 171.00 on 1000 in period 1, 10.00 more in period 2.
  json::Value trend = get_json("/api/v1/reports/liquidity-trend?company_id=acme&fiscal_year=2024");
  const json::Value::Array& values = trend.find("series")->as_array()[0].find("values")->as_array();
  EXPECT_EQ(values[0].as_string(), "171.00");
  EXPECT_EQ(values[1].as_string(), "181.00");
}

TEST_F(MissingRowsTest, TheExportRefusesToLeaveBookingsOutAndValidatesOnceTheRowsExist) {
  auto refused = get("/api/v1/xaf/export?company_id=acme&year=2024");
  EXPECT_EQ(refused.status, 400) << refused.body;
  json::Value error = body_json(refused);
  EXPECT_EQ(error.find("error_key")->as_string(), "error.export");
  EXPECT_EQ(error.find("error")->as_string(),
            "The audit file of 2024 is not written: 4 problems in the books: "
            "journal 'GHOST' has no row: 1 posted booking of the year names it, the first booking 2; "
            "account '1100' has no ledger row: 1 line names it, the first booking 3 line 1; "
            "account '9999' has no ledger row: 1 line names it, the first booking 1 line 3; "
            "relation 'R9' does not exist: 1 line names it, the first booking 2 line 2");

  Books books(pool(), "acme");
  books.account("1100").account("9999").relation("R9", "Leverancier");
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', "
                     "'GHOST', 'Terug', 'Bank')"));
  auto exported = get("/api/v1/xaf/export?company_id=acme&year=2024");
  ASSERT_EQ(exported.status, 200) << exported.body;
  EXPECT_EQ(xaf::testing::schema_errors(exported.body), "");
  auto parsed = xaf::read_xaf32(exported.body);
  ASSERT_TRUE(parsed) << parsed.error().message();
  json::Value tb = get_json("/api/v1/reports/trial-balance?company_id=acme&fiscal_year=2024");
  EXPECT_EQ(parsed->lines_count, 7);
  EXPECT_EQ(parsed->total_debit.to_string(), tb.find("total_debit")->as_string());
  EXPECT_EQ(parsed->total_credit.to_string(), tb.find("total_credit")->as_string());
}

TEST_F(MissingRowsTest, TheIntegrityCheckNamesWhatTheRowsMiss) {
  auto checked = call("POST", "/api/v1/integrity/check-now?company_id=acme", {admin_});
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(
      checked.body,
      R"({"company_id":"acme","off_amount":"0.00","balanced":true,"base_off_amount":"0.00",)"
      R"("lines_without_account":2,"accounts_without_row":[{"id":"1100","lines":1},)"
      R"({"id":"9999","lines":1}],"bookings_without_journal":1,)"
      R"("journals_without_row":[{"id":"GHOST","bookings":1}],"lines_without_relation":1,)"
      R"("relations_without_row":[{"id":"R9","lines":1}],"usernames_differing_only_in_case":[],"database_check":"ok","sound":false})");
  json::Value status = get_json("/api/v1/integrity/status?company_id=acme");
  EXPECT_EQ(status.find("balanced")->as_bool(), true);
  EXPECT_EQ(status.find("lines_without_account")->as_i64().value_or(-1), 2);
  EXPECT_EQ(status.find("bookings_without_journal")->as_i64().value_or(-1), 1);
  EXPECT_EQ(status.find("lines_without_relation")->as_i64().value_or(-1), 1);
  EXPECT_EQ(status.find("sound")->as_bool(), false);
}

}  // namespace
}  // namespace mendavor::api::testing
