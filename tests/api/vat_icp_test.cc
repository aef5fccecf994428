// The ICP listing routes under /api/v1/vat/icp, as JSON and as a CSV file, on bookings written
// straight into the tables (lines with and without relations, foreign-currency lines, lines the
// quarter must not see).
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kCsvHeader = "Land;BTW-nummer;Relatie;Leveringen (EUR);Diensten (EUR);Totaal (EUR)\n";

class IcpRoutesTest : public FiscalApiTest {
 protected:
  void relation(std::string_view id, std::string_view name, std::string_view country,
                std::optional<std::string> vat_number) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO relations (company_id, id, name, tax_registration_country, tax_ident) "
                       "VALUES ('default', ?1, ?2, ?3, ?4)",
                       {id, name, country, vat_number}));
  }

  struct Line {
    int booking;
    int period;
    std::string_view account;
    std::string_view side;
    std::string_view amount;
    std::optional<std::string> relation;
    std::optional<std::string> base_amount = std::nullopt;
    int year = 2024;
    bool posted = true;
  };

  // The line, with its booking when that is new; the lines of a booking are numbered in order.
  void add(const Line& l) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR IGNORE INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
        "date, is_posted) VALUES ('default', ?1, 'VRK', 'Verkoop', ?2, ?3, '2024-05-01', ?4)",
        {l.booking, l.period, l.year, l.posted}));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit, relation_id, base_amount) VALUES ('default', ?1, "
        "(SELECT COUNT(*) + 1 FROM transaction_lines WHERE company_id = 'default' AND transaction_id = ?1), ?2, "
        "'2024-05-01', 'r', ?3, ?4, ?5, ?6)",
        {l.booking, l.account, l.amount, l.side, l.relation, l.base_amount}));
  }

  static std::string params(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* found = body.is_object() ? body.find("error_params") : nullptr;
    return found ? json::to_string(*found) : response.body;
  }
};

TEST_F(IcpRoutesTest, AnEmptyQuarterGivesTheHeaderAndTheTotalLine) {
  auto file = get("/api/v1/vat/icp/csv?year=2023&quarter=4");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.headers.get("content-type").value_or(""), "text/csv; charset=utf-8");
  EXPECT_EQ(file.headers.get("content-disposition").value_or(""), "attachment; filename=\"icp-2023-Q4.csv\"");
  EXPECT_EQ(file.body, std::string(kCsvHeader) + "TOTAAL;;;0.00;0.00;0.00\n");

  // With both account lists empty no statement runs at all.
  set_setting("default", "icp_goods_accounts", " , ");
  EXPECT_EQ(get("/api/v1/vat/icp?year=2023&quarter=4").body,
            R"({"year":2023,"quarter":4,"period_from":"2023-10-01","period_to":"2023-12-31","items":[],"warnings":[],)"
            R"("total_goods":"0.00","total_services":"0.00","grand_total":"0.00"})");
}

TEST_F(IcpRoutesTest, TheQuarterListsCustomersInOtherMemberStates) {
  set_setting("default", "icp_services_accounts", "80010");
  relation("R1", "M\u00fcller; \"Export\" GmbH", "de", "de 811 222 333");
  relation("R2", "@Alpha", "BE", "BE0123");
  relation("R3", "Hellas", "GR", "GR999");
  relation("R4", "Thuis", "NL", "NL001B01");
  const Line lines[] = {
      {1, 4, "80003", "Credit", "1000.00", "R1"},
      {2, 6, "80010", "Credit", "250.555", "R1"},
      {3, 5, "80003", "Debit", "100.00", "R1"},                              // a credit note
      {4, 5, "80003", "Credit", "500.00", "R2", "400.00"},                   // foreign currency: the base amount counts
      {5, 4, "80003", "Credit", "10.00", "R3"},                              // Greece expects EL
      {5, 4, "80003", "Credit", "7.00", std::nullopt},                       // no relation
      {6, 4, "80003", "Credit", "50.00", "R4"},                              // home country
      {7, 4, "80003", "Credit", "999.00", "R1", std::nullopt, 2024, false},  // not posted
      {8, 4, "80003", "Credit", "999.00", "R1", std::nullopt, 2023},         // another year
      {9, 7, "80003", "Credit", "999.00", "R1"},                             // the next quarter
      {10, 0, "80003", "Credit", "999.00", "R1"},                            // period 0
      {11, 4, "8000", "Credit", "999.00", "R1"},                             // not an ICP account
  };
  for (const Line& line : lines) add(line);

  auto listing = get("/api/v1/vat/icp?year=2024&quarter=2");
  ASSERT_EQ(listing.status, 200) << listing.body;
  EXPECT_EQ(listing.body,
            R"({"year":2024,"quarter":2,"period_from":"2024-04-01","period_to":"2024-06-30","items":[)"
            R"({"relation_id":"R2","relation_name":"@Alpha","country_code":"BE","vat_number":"BE0123",)"
            R"("amount_goods":"400.00","amount_services":"0.00","total":"400.00"},)"
            R"({"relation_id":"R1","relation_name":"Müller; \"Export\" GmbH","country_code":"DE",)"
            R"("vat_number":"DE811222333","amount_goods":"900.00","amount_services":"250.55","total":"1150.55"},)"
            R"({"relation_id":"R3","relation_name":"Hellas","country_code":"GR","vat_number":"GR999",)"
            R"("amount_goods":"10.00","amount_services":"0.00","total":"10.00"}],)"
            R"("warnings":[{"relation_id":"R3","issue":"vat_prefix_mismatch","expected":"EL","got":"GR999"},)"
            R"({"account_id":"80003","issue":"no_relation"}],)"
            R"("total_goods":"1310.00","total_services":"250.55","grand_total":"1560.55"})");

  auto file = get("/api/v1/vat/icp/csv?company_id=default&year=2024&quarter=2");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.headers.get("content-disposition").value_or(""), "attachment; filename=\"icp-2024-Q2.csv\"");
  EXPECT_EQ(file.body, std::string(kCsvHeader) +
                           "BE;BE0123;\"'@Alpha\";400.00;0.00;400.00\n"
                           "DE;DE811222333;\"M\u00fcller, \"\"Export\"\" GmbH\";900.00;250.55;1150.55\n"
                           "GR;GR999;\"Hellas\";10.00;0.00;10.00\n"
                           "TOTAAL;;;1310.00;250.55;1560.55\n");
}

TEST_F(IcpRoutesTest, ABadQuarterOrYearIsRefusedOnBothRoutesAndNeverAFile) {
  for (std::string_view route : {"/api/v1/vat/icp", "/api/v1/vat/icp/csv"}) {
    for (std::string_view quarter : {"0", "5"}) {
      SCOPED_TRACE(fmt::format("{} quarter {}", route, quarter));
      auto refused = get(fmt::format("{}?year=2024&quarter={}", route, quarter));
      EXPECT_EQ(refused.status, 400);
      EXPECT_EQ(refused.headers.get("content-type").value_or(""), "application/json");
      EXPECT_EQ(error_key(refused), "error.invalid_quarter");
      EXPECT_EQ(params(refused), fmt::format(R"({{"quarter":"{}"}})", quarter));
    }
    for (std::string_view query :
         {"?year=2024&quarter=256", "?quarter=1", "?year=20x4&quarter=1", "?year=2024&quarter=-1"}) {
      SCOPED_TRACE(fmt::format("{}{}", route, query));
      auto refused = get(fmt::format("{}{}", route, query));
      EXPECT_EQ(refused.status, 400);
      EXPECT_EQ(refused.headers.get("content-type").value_or(""), "text/plain; charset=utf-8");
    }
  }
}

}  // namespace
}  // namespace mendavor::api::testing
