// The annual report's proposals and multi-year figures: section suggestions per account, the
// automatic assignment, reclassification by description keywords, the per-account balances they
// rest on, and the section totals over several fiscal years.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annual_report/account_balances.h"
#include "annual_report_fixture.h"

namespace mendavor::api::testing {
namespace {

namespace ar = mendavor::annual_report;

struct Line {
  std::string_view account;
  std::string_view amount;
  std::string_view side;
  std::optional<std::string_view> base_amount = std::nullopt;
};

class AnnualReportProposalsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  http::Response get(std::string_view path) {
    return call("GET", fmt::format("/api/v1/annual-report{}", path), {admin_});
  }
  http::Response post(std::string_view path, std::string_view body) {
    return call_json("POST", fmt::format("/api/v1/annual-report{}", path), {admin_}, std::string(body));
  }

  void apply_template(std::string_view company = "default") {
    auto applied = call(
        "POST", fmt::format("/api/v1/annual-report/apply-template?legal_form=bv&company_id={}", company), {admin_});
    ASSERT_EQ(applied.status, 200) << applied.body;
  }

  void account(std::string_view id, std::string_view description, std::string_view type = "ProfitLoss",
               std::optional<std::string_view> rgs = std::nullopt,
               std::optional<std::string_view> category = std::nullopt, std::string_view company = "default") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type, category, "
                       "rgs_code) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       {company, id, description, type, category, rgs}));
  }

  // A booking of `company` in `year` with its lines; held back by an approval when not posted.
  void book(std::int32_t year, std::initializer_list<Line> lines, std::string_view company = "default",
            bool posted = true) {
    const std::int64_t id = ++booking_;
    const std::string date = fmt::format("{}-03-01", year);
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date, is_posted) VALUES (?1, ?2, 'MEM', 'b', 3, ?3, ?4, ?5)",
                       {company, id, year, date, posted}));
    int nr = 0;
    for (const Line& line : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, base_amount) VALUES (?1, ?2, ?3, ?4, ?5, 'r', ?6, ?7, ?8)",
          {company, id, ++nr, line.account, date, line.amount, line.side, line.base_amount}));
    }
  }

  std::int64_t section_id(std::string_view label, std::string_view company = "default") {
    return count("SELECT id FROM annual_report_sections WHERE company_id = ?1 AND label = ?2", {company, label});
  }
  void place(std::string_view account_id, std::string_view label) {
    auto placed = post("/sections/accounts",
                       fmt::format(R"({{"section_id":{},"account_id":"{}"}})", section_id(label), account_id));
    ASSERT_EQ(placed.status, 200) << placed.body;
  }
  std::string placed_in(std::string_view account_id, std::string_view company = "default") {
    return placed_label(pool(), company, account_id);
  }

  // The default layout with five accounts, of which 4500 "Leaseauto" is placed in "Algemene kosten".
  void five_accounts_one_placed() {
    apply_template();
    account("1100", "ING zakelijk", "Balance", "BLimBan001");
    account("4100", "Huur kantoor");
    account("8000", "Omzet hoog");
    account("A100", "Diversen");
    account("4500", "Leaseauto");
    place("4500", "Algemene kosten");
  }

  std::pair<std::string, std::string> admin_;
  std::int64_t booking_ = 0;
};

// ---------------------------------------------------------------- automatic assignment

TEST_F(AnnualReportProposalsTest, AutoAssignPlacesUnplacedAccountsAsTheSuggestionsProposeAndOnlyOnce) {
  auto none = post("/auto-assign-mappings", "{}");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(error_key(none), "error.annual_report.no_sections");

  five_accounts_one_placed();

  auto first = post("/auto-assign-mappings", "{}");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"status":"ok","added":3,"skipped_already_mapped":1,"skipped_no_match":1})");
  EXPECT_EQ(placed_in("1100"), "Liquide middelen");
  EXPECT_EQ(placed_in("4100"), "Kostprijs van de omzet");  // the rule of the 41 range, as suggested
  EXPECT_EQ(placed_in("8000"), "Netto-omzet");
  EXPECT_EQ(placed_in("4500"), "Algemene kosten");
  EXPECT_EQ(placed_in("A100"), "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM annual_report_section_accounts WHERE company_id = 'default' "
                  "AND account_id = '8000' AND sort_order = 0 AND sub_label IS NULL"),
            1);

  auto again = post("/auto-assign-mappings", R"({"company_id":null,"other":[1]})");
  EXPECT_EQ(again.body, R"({"status":"ok","added":0,"skipped_already_mapped":4,"skipped_no_match":1})");
}

TEST_F(AnnualReportProposalsTest, AutoAssignPutsEveryAccountWhereItsSuggestionDoesOnItsOwnSideOrNowhere) {
  apply_template("acme");
  ASSERT_TRUE(pool().execute("DELETE FROM annual_report_sections WHERE company_id = 'acme' AND label = ?1",
                             {"Handelscrediteuren"}));
  // Two sections whose labels differ only in case: the first in tree order receives the accounts.
  ASSERT_TRUE(
      pool().execute("UPDATE annual_report_sections SET label = 'netto-omzet' WHERE company_id = 'acme' "
                     "AND label = 'Netto-omzet'"));
  ASSERT_TRUE(
      pool().execute("INSERT INTO annual_report_sections (company_id, parent, sort_order, label) "
                     "VALUES ('acme', 'pl_revenue', 99, 'NETTO-OMZET')"));
  struct Account {
    std::string_view id, description, type;
    std::optional<std::string_view> rgs, category;
    std::string_view placed_in;
  };
  const Account accounts[] = {
      {"0100", "Bus", "Balance", "BVorHad1", std::nullopt, "Handelsdebiteuren"},  // the RGS code first
      // An RGS code of the profit and loss does not take a balance account there: its number does.
      {"0200", "Huur", "Balance", "WAkoXx", std::nullopt, "Materiele vaste activa"},
      {"0300", "Huur", "ProfitLoss", " WOmzNet", std::nullopt, "netto-omzet"},  // the code is trimmed
      {"15010", "BTW af te dragen hoog", "Balance", std::nullopt, "BTW",
       "Belastingen en premies sociale verzekeringen"},
      {"16100", "Crediteur", "Balance", "BSchCre1", std::nullopt, ""},  // no section for creditors at all
      {"4400", "Diversen", "Balance", std::nullopt, std::nullopt, ""},  // no range of its type
      {"8100", "Verkoop", "Balance", std::nullopt, std::nullopt, ""},   // never to revenue
      {"8200", "Verkoop", "ProfitLoss", std::nullopt, std::nullopt, "netto-omzet"},
      {"3000", "", "Balance", std::nullopt, std::nullopt, "Voorraden"},
  };
  for (const Account& a : accounts) account(a.id, a.description, a.type, a.rgs, a.category, "acme");
  const json::Value suggested = body_json(get("/suggest-mappings?company_id=acme"));
  auto assigned = post("/auto-assign-mappings", R"(["acme"])");
  ASSERT_EQ(assigned.status, 200) << assigned.body;
  EXPECT_EQ(assigned.body, R"({"status":"ok","added":6,"skipped_already_mapped":0,"skipped_no_match":3})");
  for (const Account& a : accounts) {
    EXPECT_EQ(placed_in(a.id, "acme"), a.placed_in) << a.id;
    // Placed exactly where the suggestion said, and unplaced exactly where it said nothing.
    const json::Value* suggestion = suggested.find(a.id);
    EXPECT_EQ(suggestion ? suggestion->find("section_label")->as_string() : "", a.placed_in) << a.id;
  }
}

TEST_F(AnnualReportProposalsTest, AutoAssignRefusesWhatDoesNotFitAndACompanyOutOfReach) {
  const std::string fit = "Failed to deserialize the JSON body into the target type: ";
  const std::tuple<std::string_view, int, std::string> refusals[] = {
      {R"({"company_id":"default","company_id":"acme"})", 422,
       fit + "duplicate field `company_id` at line 1 column 36"},
      {"[]", 422, fit + "invalid length 0, expected struct AutoAssignBody with 1 element at line 1 column 2"},
      {R"(["default","acme"])", 400,
       "Failed to parse the request body as JSON: trailing characters at line 1 column 12"},
  };
  for (const auto& [body, status, text] : refusals) {
    auto refused = post("/auto-assign-mappings", body);
    EXPECT_EQ(refused.status, status) << body;
    EXPECT_EQ(refused.body, text) << body;
  }
  EXPECT_EQ(post("/auto-assign-mappings", R"({"company_id":5})").status, 422);
  apply_template("beta");
  account("8000", "Omzet", "ProfitLoss", std::nullopt, std::nullopt, "beta");
  const auto jan = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme"})));
  auto denied = call_json("POST", "/api/v1/annual-report/auto-assign-mappings?company_id=acme", {jan},
                          R"({"company_id":"beta"})");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(placed_in("8000", "beta"), "");
  // An empty company id names a company of its own, which does not exist.
  EXPECT_EQ(error_key(post("/auto-assign-mappings", R"({"company_id":""})")), "error.not_found");
}

// ---------------------------------------------------------------- mapping suggestions

TEST_F(AnnualReportProposalsTest, SuggestionsComeFromRgsThenCategoryThenTheBestRuleInAccountOrder) {
  EXPECT_EQ(get("/suggest-mappings").body, "{}");
  apply_template();
  account("8000", "Omzet hoog");
  account("1000", "Kas", "Balance", " BLimKas01 ");
  account("200", "Telefoon", "ProfitLoss", std::nullopt, " Kantoorkosten ");
  account("9999", "Tussenrekening");  // the 99 rule names "Algemene kosten"
  // The 07 rule names a section the layout lacks; the chart's range holds provisions with the
  // long-term debts then.
  account("0700", "Voorziening", "Balance");
  account("X1", "Onbekend");
  const std::int64_t long_term = section_id("Langlopende schulden");
  const std::int64_t cash = section_id("Liquide middelen");
  const std::int64_t office = section_id("Kantoorkosten");
  const std::int64_t revenue = section_id("Netto-omzet");
  const std::int64_t general = section_id("Algemene kosten");
  EXPECT_EQ(get("/suggest-mappings").body,
            fmt::format(R"x({{"0700":{{"section_id":{},"section_label":"Langlopende schulden","confidence":"low",)x"
                        R"x("reason":"Nummerreeks '07' → Langlopende schulden"}},)x"
                        R"x("1000":{{"section_id":{},"section_label":"Liquide middelen","confidence":"high",)x"
                        R"x("reason":"RGS BLimKas01 → Liquide middelen"}},)x"
                        R"x("200":{{"section_id":{},"section_label":"Kantoorkosten","confidence":"medium",)x"
                        R"x("reason":"Categorie 'Kantoorkosten'"}},)x"
                        R"x("8000":{{"section_id":{},"section_label":"Netto-omzet","confidence":"low",)x"
                        R"x("reason":"Prefix '80' → Netto-omzet (global)"}},)x"
                        R"x("9999":{{"section_id":{},"section_label":"Algemene kosten","confidence":"low",)x"
                        R"x("reason":"Prefix '99' → Algemene kosten (global)"}}}})x",
                        long_term, cash, office, revenue, general));
  const json::Value body = body_json(get("/suggest-mappings"));
  EXPECT_EQ(body.find("1000")->find("reason")->as_string(), "RGS BLimKas01 → Liquide middelen");
  EXPECT_EQ(body.find("8000")->find("reason")->as_string(), "Prefix '80' → Netto-omzet (global)");
  // A placed account is proposed all the same; other companies see nothing of these.
  place("8000", "Algemene kosten");
  EXPECT_TRUE(get("/suggest-mappings").body.contains(R"("8000":{"section_id")"));
  EXPECT_EQ(get("/suggest-mappings?company_id=acme").body, "{}");
}

TEST_F(AnnualReportProposalsTest, SuggestionSourcesFallThroughWhereTheirSectionIsMissingOrOfAnotherKind) {
  apply_template();
  ASSERT_TRUE(
      pool().execute("UPDATE annual_report_sections SET label = 'LIQUIDE MIDDELEN' WHERE company_id = "
                     "'default' AND label = 'Liquide middelen'"));
  ASSERT_TRUE(
      pool().execute("DELETE FROM annual_report_sections WHERE company_id = 'default' AND label = 'Voorraden'"));
  account("1100", "Bank", "Balance", "\u00a0BLimBan001 ");  // Unicode white space trimmed
  // No Voorraden, and the category names a section of the profit and loss: nowhere to go.
  account("1400", "Voorraad", "Balance", "BVrd1", "Kantoorkosten");
  account("1300", "Debiteuren", "Balance", "bvorhad", "nergens");  // lower-case code, unknown category: rule 13
  account("8000", "Omzet");
  // A company rule beats a global one of the same prefix length whatever the priorities.
  ASSERT_TRUE(
      pool().execute("INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, "
                     "section_label, priority) VALUES ('company', 'default', '80', 'any', 'Verkoopkosten', 1)"));
  // Another company's rule is not read.
  ASSERT_TRUE(
      pool().execute("INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, "
                     "section_label, priority) VALUES ('company', 'acme', '1300', 'any', 'Kantoorkosten', 1)"));
  const json::Value body = body_json(get("/suggest-mappings"));
  auto shown = [&](std::string_view id) {
    const json::Value* s = body.find(id);
    return s ? fmt::format("{} {} {}", s->find("section_label")->as_string(), s->find("confidence")->as_string(),
                           s->find("reason")->as_string())
             : std::string("none");
  };
  EXPECT_EQ(shown("1100"), "LIQUIDE MIDDELEN high RGS BLimBan001 → LIQUIDE MIDDELEN");
  EXPECT_EQ(shown("1400"), "none");
  EXPECT_EQ(shown("1300"), "Handelsdebiteuren low Prefix '13' → Handelsdebiteuren (global)");
  EXPECT_EQ(shown("8000"), "Verkoopkosten medium Prefix '80' → Verkoopkosten (company)");

  // The best rule names a label without a section (a trailing blank): not the weaker rule, but the
  // chart's number range decides.
  ASSERT_TRUE(
      pool().execute("INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, "
                     "section_label, priority) VALUES ('company', 'default', '800', 'any', 'Netto-omzet ', 1)"));
  const json::Value after = body_json(get("/suggest-mappings"));
  ASSERT_NE(after.find("8000"), nullptr);
  EXPECT_EQ(after.find("8000")->find("reason")->as_string(), "Nummerreeks '8' → Netto-omzet");
}

// ---------------------------------------------------------------- balances and reclassification

TEST_F(AnnualReportProposalsTest, ReclassificationProposesTheKeywordsSectionWithTheYearsExactBalance) {
  five_accounts_one_placed();
  ASSERT_EQ(post("/auto-assign-mappings", "{}").status, 200);
  book(2024, {{"4500", "250.50", "Debit"}, {"1100", "250.50", "Credit"}});

  auto answer = get("/reclassify-suggestions?fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      answer.body,
      fmt::format(R"({{"fiscal_year":2024,"count":2,"items":[{{"account_id":"4500","description":"Leaseauto",)"
                  R"("account_type":"ProfitLoss","net_balance":"250.5","net_abs":"250.5","current_section_id":{},)"
                  R"("current_section_label":"Algemene kosten","suggested_section_id":{},)"
                  R"("suggested_section_label":"Vervoerskosten","suggested_section_parent":"pl_expenses",)"
                  R"("matched_keyword":"auto"}},{{"account_id":"4100","description":"Huur kantoor",)"
                  R"("account_type":"ProfitLoss","net_balance":"0","net_abs":"0","current_section_id":{},)"
                  R"("current_section_label":"Kostprijs van de omzet","suggested_section_id":{},)"
                  R"("suggested_section_label":"Huisvestingskosten","suggested_section_parent":"pl_expenses",)"
                  R"("matched_keyword":"huur"}}]}})",
                  section_id("Algemene kosten"), section_id("Vervoerskosten"), section_id("Kostprijs van de omzet"),
                  section_id("Huisvestingskosten")));
  // A balance account whose description holds a keyword is never proposed for the profit and loss.
  account("17000", "Vooruit ontvangen huur", "Balance");
  EXPECT_FALSE(get("/reclassify-suggestions?fiscal_year=2024").body.contains(R"("account_id":"17000")"));
}

TEST_F(AnnualReportProposalsTest, ReclassificationSortsByTheAbsoluteBalanceAndCountsEveryBookingOfTheYear) {
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2023} / 12 / 31)) +
                         std::chrono::hours(23));
  apply_template();
  ASSERT_TRUE(
      pool().execute("UPDATE annual_report_sections SET label = 'financiele baten' WHERE company_id = "
                     "'default' AND label = 'Financiele baten'"));
  account("4000", "Huur auto");       // the housing group before transport
  account("4200", "Gastenverblijf");  // contains "gas"
  account("4300", "Reclame");
  account("4310", "Beurs");
  account("4400", "Kantoorruimte");  // placed in its own section: no proposal
  account("4600", "Brandstof");      // no lines: balance 0
  account("9000", "Rentebaten");
  place("4300", "Algemene kosten");
  place("4400", "Huisvestingskosten");
  book(2023, {{"4000", "0.10", "Debit"}, {"4000", "0.20", "Debit"}, {"1000", "0.30", "Credit"}});
  book(2023, {{"4300", "500", "Debit"}, {"4310", "500", "Credit"}});
  book(2023, {{"4200", "99.00", "Debit", "80.00"}, {"1000", "80.00", "Credit"}});  // the base amount counts
  book(2023, {{"9000", "7", "Credit"}}, "default", false);                         // held back: counts all the same
  book(2024, {{"4000", "1000", "Debit"}});                                         // another year
  book(2023, {{"4000", "1000", "Debit"}}, "acme");                                 // another company

  auto answer = get("/reclassify-suggestions");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value body = body_json(answer);
  EXPECT_EQ(body.find("fiscal_year")->as_i64(), 2023);
  EXPECT_EQ(body.find("count")->as_i64(), 6);
  std::vector<std::string> shown;
  for (const json::Value& item : body.find("items")->as_array()) {
    const json::Value* current = item.find("current_section_label");
    shown.push_back(fmt::format(
        "{} {} {} {} -> {} ({})", item.find("account_id")->as_string(), item.find("net_balance")->as_string(),
        item.find("net_abs")->as_string(), current->is_null() ? "null" : current->as_string(),
        item.find("suggested_section_label")->as_string(), item.find("matched_keyword")->as_string()));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "4300 500 500 Algemene kosten -> Verkoopkosten (reclame)",
                       "4310 -500 500 null -> Verkoopkosten (beurs)",
                       "4200 80 80 null -> Huisvestingskosten (gas)",
                       "9000 -7 7 null -> financiele baten (rentebaten)",
                       "4000 0.3 0.3 null -> Huisvestingskosten (huur)",
                       "4600 0 0 null -> Vervoerskosten (brandstof)",
                   }));
  EXPECT_TRUE(body.find("items")->as_array()[1].find("current_section_id")->is_null());

  EXPECT_EQ(get("/reclassify-suggestions?company_id=beta").body, R"({"fiscal_year":2023,"count":0,"items":[]})");
}

TEST_F(AnnualReportProposalsTest, BalancesHoldForAChartBeyondTheStatementVariableLimit) {
  constexpr int kAccounts = 40'000;
  {
    auto tx = pool().begin();
    ASSERT_TRUE(tx);
    for (int i = 0; i < kAccounts; ++i) {
      ASSERT_TRUE(
          tx->execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                      "VALUES ('default', ?1, 'Huur', 'ProfitLoss')",
                      {fmt::format("{:05}", i)}));
    }
    ASSERT_TRUE(tx->commit());
  }
  book(2024, {{"39999", "12.5", "Debit"}, {"00001", "12.50", "Credit"}, {"77777", "3", "Debit"}});
  std::vector<std::string> ids;
  for (int i = 0; i < kAccounts; ++i) ids.push_back(fmt::format("{:05}", i));
  auto balances = ar::sum_account_balances(pool(), "default", 2024, ids);
  ASSERT_TRUE(balances) << balances.error().message();
  EXPECT_EQ(balances->size(), static_cast<std::size_t>(kAccounts));
  EXPECT_EQ(balances->at("39999").to_string(), "12.5");
  EXPECT_EQ(balances->at("00001").to_string(), "-12.5");
  EXPECT_EQ(balances->at("00002").to_string(), "0");
  EXPECT_FALSE(balances->contains("77777"));  // not listed

  const std::int32_t years[] = {2024, 2023};
  auto by_year = ar::sum_account_balances_by_year(pool(), "default", years, ids);
  ASSERT_TRUE(by_year);
  EXPECT_EQ(by_year->at("39999").at(2024).to_string(), "12.5");
  EXPECT_EQ(by_year->at("39999").at(2023).to_string(), "0");

  apply_template();
  auto answer = get("/reclassify-suggestions?fiscal_year=2024");
  ASSERT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.body.starts_with(R"({"fiscal_year":2024,"count":40000,"items":[{"account_id":"00001")"))
      << answer.body.substr(0, 200);
}

// ---------------------------------------------------------------- multi-year figures

TEST_F(AnnualReportProposalsTest, MultiYearShowsTheSignedSectionTotalsOfTheWindow) {
  apply_template();
  account("1100", "Bank", "Balance");
  account("8000", "Omzet hoog");
  account("7000", "Inkoop");
  account("4500", "Leaseauto");
  account("4900", "Vpb");
  place("1100", "Liquide middelen");
  place("8000", "Netto-omzet");
  place("7000", "Kostprijs van de omzet");
  place("4500", "Vervoerskosten");
  place("4900", "Bruto-marge");  // a calculated row: neither read nor listed
  auto tax = post("/sections", R"({"parent":"pl_tax","label":"Vennootschapsbelasting"})");
  ASSERT_EQ(tax.status, 200);
  book(2024, {{"1100", "1000.00", "Debit"}, {"8000", "1000.00", "Credit"}});
  book(2024, {{"7000", "400", "Debit"}, {"4500", "400", "Debit"}, {"4900", "5", "Debit"}, {"1100", "805", "Credit"}});
  book(2022, {{"4500", "0.125", "Debit"}, {"1100", "0.125", "Credit"}});
  book(2023, {{"4500", "0.135", "Debit"}, {"1100", "0.135", "Credit"}}, "default", false);

  auto answer = get("/multi-year?fiscal_year=2024&years=10");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value body = body_json(answer);
  std::vector<std::int64_t> years;
  for (const json::Value& year : body.find("fiscal_years")->as_array()) years.push_back(*year.as_i64());
  EXPECT_EQ(years, (std::vector<std::int64_t>{2015, 2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024}));
  std::vector<std::string> parents;
  std::vector<std::string> lines;
  for (const json::Value& parent : body.find("parents")->as_array()) {
    parents.push_back(parent.find("label")->as_string());
    auto last_three = [](const json::Value& values) {
      const auto& all = values.as_array();
      return fmt::format("{} {} {}", all[7].as_string(), all[8].as_string(), all[9].as_string());
    };
    for (const json::Value& section : parent.find("sections")->as_array()) {
      EXPECT_EQ(section.find("values")->as_array().size(), 10u);
      const std::string shown = last_three(*section.find("values"));
      if (shown != "0 0 0") lines.push_back(fmt::format("{}: {}", section.find("label")->as_string(), shown));
    }
    lines.push_back(
        fmt::format("{} total: {}", parent.find("parent")->as_string(), last_three(*parent.find("totals_per_year"))));
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"Activa", "Passiva", "Netto-omzet", "Kostprijs van de omzet",
                                               "Bedrijfskosten", "Financiele baten en lasten"}));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Liquide middelen: -0.12 -0.14 195",
                       "balance_assets total: -0.12 -0.14 195",
                       "balance_liabilities total: 0 0 0",
                       "Netto-omzet: 0 0 1000",
                       "pl_revenue total: 0 0 1000",
                       "Kostprijs van de omzet: 0 0 -400",
                       "pl_cost_of_sales total: 0 0 -400",
                       "Vervoerskosten: 0.12 0.14 400",
                       "pl_expenses total: 0.12 0.14 400",
                       "pl_financial total: 0 0 0",
                   }));
  EXPECT_FALSE(answer.body.contains("Bruto-marge"));
  EXPECT_FALSE(answer.body.contains("Vennootschapsbelasting"));
  // Every section of a group is listed, those without accounts with zeros.
  EXPECT_EQ(body.find("parents")->as_array()[4].find("sections")->as_array().size(), 7u);
}

TEST_F(AnnualReportProposalsTest, MultiYearTakesAWindowOfTwoToTenYearsAndRefusesQueriesThatDoNotRead) {
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 1 / 1)));
  auto window = [&](std::string_view query) {
    const json::Value body = body_json(get(fmt::format("/multi-year{}", query)));
    const json::Value* years = body.find("fiscal_years");
    if (!years) return std::string("none");
    std::string shown;
    for (const json::Value& year : years->as_array()) shown += fmt::format("{} ", *year.as_i64());
    return shown;
  };
  EXPECT_EQ(window(""), "2022 2023 2024 2025 2026 ");
  EXPECT_EQ(window("?fiscal_year=2024&years=3"), "2022 2023 2024 ");
  EXPECT_EQ(window("?fiscal_year=2024&years=2"), "2023 2024 ");
  EXPECT_EQ(window("?years=10&fiscal_year=2010"), "2001 2002 2003 2004 2005 2006 2007 2008 2009 2010 ");
  // A window outside 2..10 is refused, not held to it.
  for (std::string_view years : {"1", "0", "-4", "12"}) {
    auto refused = get(fmt::format("/multi-year?fiscal_year=2024&years={}", years));
    EXPECT_EQ(refused.status, 400) << years;
    EXPECT_EQ(error_key(refused), "error.query_value") << years;
  }
  EXPECT_EQ(
      get("/multi-year?fiscal_year=2024&years=2").body,
      R"({"fiscal_years":[2023,2024],"parents":[)"
      R"({"parent":"balance_assets","label":"Activa","sections":[],"totals_per_year":["0","0"]},)"
      R"({"parent":"balance_liabilities","label":"Passiva","sections":[],"totals_per_year":["0","0"]},)"
      R"({"parent":"pl_revenue","label":"Netto-omzet","sections":[],"totals_per_year":["0","0"]},)"
      R"({"parent":"pl_cost_of_sales","label":"Kostprijs van de omzet","sections":[],"totals_per_year":["0","0"]},)"
      R"({"parent":"pl_expenses","label":"Bedrijfskosten","sections":[],"totals_per_year":["0","0"]},)"
      R"({"parent":"pl_financial","label":"Financiele baten en lasten","sections":[],"totals_per_year":["0","0"]}]})");

  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"/multi-year?fiscal_year=abc", "invalid digit found in string"},
      {"/multi-year?years=2.5", "invalid digit found in string"},
      {"/multi-year?years=3&years=4", "duplicate field `years`"},
      {"/multi-year?fiscal_year=99999999999", "number too large to fit in target type"},
      {"/reclassify-suggestions?fiscal_year=x", "invalid digit found in string"},
      {"/reclassify-suggestions?company_id=a&company_id=b", "duplicate field `company_id`"},
      {"/suggest-mappings?company_id=a&company_id=a", "duplicate field `company_id`"},
  };
  for (const auto& [target, reason] : refusals) {
    auto refused = get(target);
    EXPECT_EQ(refused.status, 400) << target;
    EXPECT_EQ(refused.body, fmt::format("Failed to deserialize query string: {}", reason)) << target;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
