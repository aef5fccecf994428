// The annual report's data set (GET /api/v1/annual-report/generate): the query, the blocks with
// their signs and exact figures, leaving result accounts out, posting the result into equity, the
// balance check, the capital mutations and the fixed-asset movements.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "annual_report_fixture.h"

namespace mendavor::api::testing {
namespace {

class AnnualReportDataTest : public AnnualReportApiTest {
 protected:
  http::Response generate(std::string_view query) { return get(fmt::format("/generate?{}", query)); }

  // The answer's JSON, with the member at the dotted path ("profit_loss.gross_margin") written out.
  std::string member(const http::Response& response, std::string_view path) {
    json::Value body = body_json(response);
    const json::Value* at = &body;
    std::size_t start = 0;
    while (at && start <= path.size()) {
      const std::size_t dot = std::min(path.find('.', start), path.size());
      const std::string_view name = path.substr(start, dot - start);
      if (at->is_array()) {
        const std::size_t index = std::stoul(std::string(name));
        at = index < at->as_array().size() ? &at->as_array()[index] : nullptr;
      } else {
        at = at->is_object() ? at->find(name) : nullptr;
      }
      start = dot + 1;
    }
    return at ? json::to_string(*at) : "<missing>";
  }

  void account(std::string_view id, std::string_view description, std::string_view type = "ProfitLoss") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('default', ?1, ?2, ?3)",
        {id, description, type}));
  }

  // A section of company default with the accounts placed in it (in sort order); its id.
  std::int64_t section(std::string_view parent, std::string_view label,
                       std::initializer_list<std::string_view> accounts, int sort_order = 0, bool calculated = false) {
    auto id = pool().fetch_int(
        "INSERT INTO annual_report_sections (company_id, parent, sort_order, label, calculated) "
        "VALUES ('default', ?1, ?2, ?3, ?4) RETURNING id",
        {parent, sort_order, label, calculated ? 1 : 0});
    EXPECT_TRUE(id);
    int order = 0;
    for (std::string_view account_id : accounts) {
      EXPECT_TRUE(pool().execute(
          "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id, sub_label, sort_order) "
          "VALUES (?1, 'default', ?2, ?3, ?4)",
          {*id, account_id,
           account_id == "8000" ? std::optional<std::string>("Omzet hoog") : std::optional<std::string>(), ++order}));
    }
    return id.value_or(0);
  }

  // A booking of company default stored as is: lines of (account, side, amount, base amount or "").
  void booking(
      std::int32_t year, int period,
      std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>> lines,
      bool posted = true) {
    const std::int64_t id = ++booking_id_;
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES ('default', ?1, 'MEMO', 'b', ?2, ?3, ?4, ?5)",
        {id, period, year, fmt::format("{}-06-30", year), posted ? 1 : 0}));
    int nr = 0;
    for (auto [account_id, side, amount, base] : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, base_amount) VALUES ('default', ?1, ?2, ?3, ?4, 'l', ?5, ?6, ?7)",
          {id, ++nr, account_id, fmt::format("{}-06-30", year), amount, side,
           base.empty() ? std::optional<std::string>() : std::optional<std::string>(base)}));
    }
  }

  std::int64_t booking_id_ = 0;
};

TEST_F(AnnualReportDataTest, ACompanyWithoutDataGivesTheEmptyDataSetInKeyOrder) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('leeg', 'leeg')"));
  auto answer = generate("fiscal_year=2024&company_id=leeg");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::string generated_at = body_json(answer).find("generated_at")->as_string();
  EXPECT_TRUE(std::regex_match(generated_at,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?[+-]\d\d:\d\d)")))
      << generated_at;
  auto block = [](std::string_view parent) {
    return fmt::format(R"({{"parent":"{}","sections":[],"total_current":"0","total_previous":"0"}})", parent);
  };
  const std::string zeros = R"({"current":"0","previous":"0"})";
  EXPECT_EQ(answer.body,
            fmt::format(R"({{"company_id":"leeg","company_name":"leeg","company_city":"","legal_form":"",)"
                        R"("company_size":"klein","fiscal_year":2024,"previous_year":2023,"generated_at":"{}",)"
                        R"("balance":{{"assets":{},"liabilities":{},"post_result_destination":false,)"
                        R"("result_of_year":{{"current":"0","previous":"0"}},)"
                        R"("check":{{"assets_current":"0","liabilities_current":"0","assets_previous":"0",)"
                        R"("liabilities_previous":"0","diff_current":"0","diff_previous":"0",)"
                        R"("balanced_current":true,"balanced_previous":true}}}},)"
                        R"("profit_loss":{{"revenue":{},"cost_of_sales":{},"gross_margin":{},"expenses":{},)"
                        R"("operating_result":{},"financial":{},"result_before_tax":{}}},)"
                        R"("texts":{{}},"stakeholders":[],"fixed_assets":{{"categories":[],"assets":[]}},)"
                        R"("checks":{{"structure_applied":false,"unplaced_accounts":[],"result_difference":{},)"
                        R"("balance_difference":{}}}}})",
                        generated_at, block("balance_assets"), block("balance_liabilities"), block("pl_revenue"),
                        block("pl_cost_of_sales"), zeros, block("pl_expenses"), zeros, block("pl_financial"), zeros,
                        zeros, zeros));
}

TEST_F(AnnualReportDataTest, TheCompanyRowTextsAndSizeClass) {
  ASSERT_TRUE(pool().execute("UPDATE companies SET city = 'Utrecht' WHERE id = 'default'"));
  ASSERT_EQ(post("/texts", R"({"key":"legal_form","value":"bv"})").status, 200);
  ASSERT_EQ(post("/texts", R"({"key":"business_activity","value":"Handel"})").status, 200);
  ASSERT_TRUE(pool().execute(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'company_size', 'middelgroot')"));
  auto answer = generate("fiscal_year=-7");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(member(answer, "company_city"), R"("Utrecht")");
  EXPECT_EQ(member(answer, "legal_form"), R"("bv")");
  EXPECT_EQ(member(answer, "company_size"), R"("middelgroot")");
  EXPECT_EQ(member(answer, "previous_year"), "-8");
  EXPECT_EQ(member(answer, "texts"), R"({"business_activity":"Handel","legal_form":"bv"})");
  // Only an absent company_id means "default": the empty one names the company with the empty id,
  // which does not exist.
  EXPECT_EQ(generate("fiscal_year=2024&company_id=").status, 404);
}

TEST_F(AnnualReportDataTest, AQueryThatDoesNotReadIsRefused) {
  for (std::string_view query :
       {"", "company_id=default", "fiscal_year=", "fiscal_year=2024.0", "fiscal_year=2147483648",
        "fiscal_year=2024&fiscal_year=2024", "fiscal_year=2024&exclude_result_accounts=yes",
        "fiscal_year=2024&post_result_destination=True", "fiscal_year=2024&post_result_destination=1"}) {
    auto answer = generate(query);
    EXPECT_EQ(answer.status, 400) << query;
    EXPECT_TRUE(answer.body.starts_with("Failed to deserialize query string: ")) << query << ": " << answer.body;
  }
  EXPECT_EQ(generate("fiscal_year=%2B2147483647&exclude_result_accounts=false&other=x").status, 200);
  // The smallest year has no year before it.
  auto smallest = generate("fiscal_year=-2147483648");
  EXPECT_EQ(smallest.status, 400);
  EXPECT_EQ(error_text(smallest), "fiscal_year -2147483648 has no previous year");
}

TEST_F(AnnualReportDataTest, RevenueIsCreditNormalAndAddsUpExactlyFromPostedLines) {
  account("8000", "Omzet hoog");
  account("1000", "Kas", "Balance");
  account("1100", "Bank", "Balance");
  section("pl_revenue", "Netto-omzet", {"8000"});
  section("balance_assets", "Liquide middelen", {"1100", "1000"});
  booking(2024, 3, {{"8000", "Credit", "1000.00", ""}, {"1000", "Debit", "1000.00", ""}});
  booking(2024, 4, {{"8000", "Debit", "200.00", ""}, {"1000", "Credit", "200.00", ""}});
  booking(2024, 5, {{"8000", "Credit", "999.00", ""}, {"1000", "Debit", "999.00", ""}}, /*posted=*/false);
  // A foreign-currency line counts at its base amount.
  booking(2023, 7, {{"1100", "Debit", "100.00", "91.25"}, {"8000", "Credit", "100.00", "91.25"}});
  auto answer = generate("fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(member(answer, "profit_loss.revenue.sections.0.accounts"),
            R"([{"account_id":"8000","description":"Omzet hoog","sub_label":"Omzet hoog","current":"800.00",)"
            R"("previous":"91.25"}])");
  EXPECT_EQ(member(answer, "profit_loss.revenue.total_current"), R"("800.00")");
  EXPECT_EQ(member(answer, "profit_loss.gross_margin"), R"({"current":"800.00","previous":"91.25"})");
  EXPECT_EQ(member(answer, "profit_loss.result_before_tax"), R"({"current":"800.00","previous":"91.25"})");
  // Mapping order: account 1100 before 1000; an account without lines in a year shows "0".
  EXPECT_EQ(member(answer, "balance.assets.sections.0.accounts"),
            R"([{"account_id":"1100","description":"Bank","sub_label":null,"current":"0","previous":"91.25"},)"
            R"({"account_id":"1000","description":"Kas","sub_label":null,"current":"800.00","previous":"0"}])");
  // The year's result stands apart on the liabilities side, so the sheet balances.
  EXPECT_EQ(member(answer, "balance.result_of_year"), R"({"current":"800.00","previous":"91.25"})");
  EXPECT_EQ(member(answer, "balance.check"),
            R"({"assets_current":"800.00","liabilities_current":"800.00","assets_previous":"91.25",)"
            R"("liabilities_previous":"91.25","diff_current":"0.00","diff_previous":"0.00",)"
            R"("balanced_current":true,"balanced_previous":true})");
  EXPECT_EQ(member(answer, "checks"),
            R"({"structure_applied":true,"unplaced_accounts":[],"result_difference":{"current":"0.00",)"
            R"("previous":"0.00"},"balance_difference":{"current":"0.00","previous":"0.00"}})");
}

TEST_F(AnnualReportDataTest, TheResultPostedIntoEquityBalancesTheSheet) {
  account("8000", "Omzet hoog");
  account("4000", "Inkoop");
  account("1000", "Kas", "Balance");
  account("0600", "Kapitaal", "Balance");
  section("pl_revenue", "Netto-omzet", {"8000"});
  section("pl_cost_of_sales", "Kostprijs", {"4000"});
  section("pl_cost_of_sales", "Brutomarge", {}, 5, /*calculated=*/true);
  section("balance_assets", "Liquide middelen", {"1000"});
  section("balance_liabilities", "Eigen vermogen", {"0600"});
  section("pl_tax", "Vennootschapsbelasting", {"9999"});  // no block, so its missing account does not matter
  booking(2024, 0, {{"1000", "Debit", "500.00", ""}, {"0600", "Credit", "500.00", ""}});
  booking(2024, 3, {{"8000", "Credit", "1000.00", ""}, {"1000", "Debit", "1000.00", ""}});
  booking(2024, 3, {{"4000", "Debit", "300.00", ""}, {"1000", "Credit", "300.00", ""}});
  auto plain = generate("fiscal_year=2024");
  ASSERT_EQ(plain.status, 200) << plain.body;
  // Before its destination the result stands apart from equity, and the sheet balances all the same.
  EXPECT_EQ(member(plain, "balance.result_of_year.current"), R"("700.00")");
  EXPECT_EQ(member(plain, "balance.liabilities.total_current"), R"("500.00")");
  EXPECT_EQ(member(plain, "balance.check.liabilities_current"), R"("1200.00")");
  EXPECT_EQ(member(plain, "balance.check.diff_current"), R"("0.00")");
  EXPECT_EQ(member(plain, "profit_loss.gross_margin.current"), R"("700.00")");
  EXPECT_EQ(member(plain, "profit_loss.cost_of_sales.sections.1"),
            R"({"id":)" + member(plain, "profit_loss.cost_of_sales.sections.1.id") +
                R"(,"label":"Brutomarge","show_detail":true,"calculated":true,"current_total":"0",)"
                R"("previous_total":"0","accounts":[]})");

  auto posted = generate("fiscal_year=2024&post_result_destination=true");
  ASSERT_EQ(posted.status, 200) << posted.body;
  const std::string equity = member(posted, "balance.liabilities.sections.0");
  EXPECT_TRUE(equity.ends_with(R"("current_total":"1200.00","previous_total":"0",)"
                               R"("accounts":[{"account_id":"0600","description":"Kapitaal","sub_label":null,)"
                               R"("current":"500.00","previous":"0"}],"post_result_destination":true})"))
      << equity;
  EXPECT_EQ(member(posted, "balance.liabilities.total_current"), R"("1200.00")");
  EXPECT_EQ(member(posted, "balance.post_result_destination"), "true");
  EXPECT_EQ(member(posted, "balance.result_of_year"), R"({"current":"0","previous":"0"})");
  EXPECT_EQ(member(posted, "balance.check.balanced_current"), "true");
  EXPECT_EQ(member(posted, "balance.check.diff_current"), R"("0.00")");
}

TEST_F(AnnualReportDataTest, ResultAccountsLeaveTheProfitAndLossBlocksOnRequest) {
  account("8000", "Omzet hoog");
  account("99998", "Tussenrekening");
  account("8999", "Resultaat Huidig Boekjaar");
  account("1000", "Kas", "Balance");
  account("99999", "Vraagposten", "Balance");
  section("pl_revenue", "Netto-omzet", {"8000", "99998", "8999"});
  section("balance_assets", "Liquide middelen", {"1000", "99999"});
  booking(2024, 3,
          {{"8000", "Credit", "1000.00", ""},
           {"99998", "Credit", "250.00", ""},
           {"8999", "Credit", "40.00", ""},
           {"99999", "Debit", "1290.00", ""}});
  auto kept = generate("fiscal_year=2024&exclude_result_accounts=false");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(member(kept, "profit_loss.revenue.total_current"), R"("1290.00")");

  auto stripped = generate("fiscal_year=2024&exclude_result_accounts=true");
  ASSERT_EQ(stripped.status, 200) << stripped.body;
  EXPECT_EQ(member(stripped, "profit_loss.revenue.sections.0.accounts.1"), "<missing>");
  EXPECT_EQ(member(stripped, "profit_loss.revenue.sections.0.accounts.0.account_id"), R"("8000")");
  EXPECT_EQ(member(stripped, "profit_loss.revenue.sections.0.current_total"), R"("1000.00")");
  EXPECT_EQ(member(stripped, "profit_loss.revenue.total_current"), R"("1000.00")");
  EXPECT_EQ(member(stripped, "profit_loss.result_before_tax.current"), R"("1000.00")");
  // The balance blocks are never stripped.
  EXPECT_EQ(member(stripped, "balance.assets.sections.0.accounts.1.account_id"), R"("99999")");
}

TEST_F(AnnualReportDataTest, AMappedAccountMissingFromTheChartFailsTheDataSet) {
  account("8000", "Omzet hoog");
  section("pl_revenue", "Netto-omzet", {"8000", "8100"});
  section("pl_expenses", "Kosten", {"4000"});
  auto answer = generate("fiscal_year=2024");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(error_text(answer), "LedgerAccount '8100' not found");
  // In a calculated section the mapping is not read.
  ASSERT_TRUE(pool().execute("UPDATE annual_report_sections SET calculated = 1 WHERE company_id = 'default'"));
  EXPECT_EQ(generate("fiscal_year=2024").status, 200);
}

TEST_F(AnnualReportDataTest, TheMachineInTheMovementSchedule) {
  auto created = post("/fixed-assets", R"({"description":"Machine","category":"Inventaris",)"
                                       R"("purchase_date":"2022-07-01","purchase_price":"12000.00",)"
                                       R"("depreciation_years":5})");
  ASSERT_EQ(created.status, 200) << created.body;
  auto answer = generate("fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(member(answer, "fixed_assets.categories"),
            R"([{"name":"Inventaris","opening_cost":"12000.00","opening_depreciation":"-3600.00",)"
            R"("opening_book_value":"8400.00","additions":"0","disposals":"0","depreciation_this_year":"-2400.00",)"
            R"("closing_cost":"12000.00","closing_depreciation":"-6000.00","closing_book_value":"6000.00",)"
            R"("depreciation_pct":"20"}])");
  const std::string id = body_json(created).find("id")->as_string();
  EXPECT_EQ(member(answer, "fixed_assets.assets"),
            fmt::format(R"([{{"asset_id":"{}","description":"Machine","category":"Inventaris",)"
                        R"("purchase_date":"2022-07-01","purchase_price":"12000.00","residual_value":"0",)"
                        R"("depreciation_method":"linear","depreciation_years":5,"disposed_date":null,)"
                        R"("depreciation_this_year":"2400.00","accumulated_depreciation":"6000.00",)"
                        R"("book_value_end_of_year":"6000.00","fully_depreciated":false}}])",
                        id));
}

TEST_F(AnnualReportDataTest, AStakeholdersCapitalMutationTakesTheYearsResult) {
  account("8000", "Omzet hoog");
  account("1000", "Kas", "Balance");
  account("0600", "Kapitaal", "Balance");
  section("pl_revenue", "Netto-omzet", {"8000"});
  booking(2024, 0, {{"1000", "Debit", "10000.00", ""}, {"0600", "Credit", "10000.00", ""}});
  booking(2024, 6, {{"0600", "Debit", "12000.00", ""}, {"1000", "Credit", "12000.00", ""}});
  booking(2024, 9, {{"1000", "Debit", "45000.00", ""}, {"8000", "Credit", "45000.00", ""}});
  auto created = post("/stakeholders", R"({"name":"Vennoot A","share_pct":"50.00","interest_rate_pct":"4",)"
                                       R"("capital_account_id":"0600"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  ASSERT_EQ(post("/stakeholders", R"({"name":"Zonder rekening","share_pct":"2,5","interest_rate_pct":"1"})").status,
            400);  // the register refuses the decimal comma; a stored one reads as zero below
  ASSERT_TRUE(
      pool().execute("INSERT INTO stakeholders (id, company_id, name, role, share_pct, interest_rate_pct, sort_order) "
                     "VALUES ('s2', 'default', 'Zonder rekening', 'member', '2,5', NULL, 9)"));
  auto answer = generate("fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(member(answer, "stakeholders"),
            fmt::format(R"([{{"id":"{}","name":"Vennoot A","role":"partner","share_pct":"50.00",)"
                        R"("capital_account_id":"0600","current_account_id":null,"interest_rate_pct":"4",)"
                        R"("capital_mutation":{{"opening_balance":"10000.00","withdrawals":"12000.00",)"
                        R"("deposits":"0","interest":"400.00","share_of_result":"22500.00",)"
                        R"("closing_balance":"20900.00"}}}},)"
                        R"({{"id":"s2","name":"Zonder rekening","role":"member","share_pct":"0",)"
                        R"("capital_account_id":null,"current_account_id":null,"interest_rate_pct":"0",)"
                        R"("capital_mutation":{{"opening_balance":"0","withdrawals":"0","deposits":"0",)"
                        R"("interest":"0","share_of_result":"0.00","closing_balance":"0.00"}}}}])",
                        id));

  // The year's profit-share row wins: its share, and its fixed interest instead of the rate.
  ASSERT_EQ(
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"40.00"}})", id))
          .status,
      200);
  answer = generate("fiscal_year=2024");
  EXPECT_EQ(member(answer, "stakeholders.0.share_pct"), R"("40.00")");
  EXPECT_EQ(member(answer, "stakeholders.0.capital_mutation.interest"), R"("0")");
  EXPECT_EQ(member(answer, "stakeholders.0.capital_mutation.share_of_result"), R"("18000.00")");
  EXPECT_EQ(member(generate("fiscal_year=2025"), "stakeholders.0.share_pct"), R"("50.00")");
}

}  // namespace
}  // namespace mendavor::api::testing
