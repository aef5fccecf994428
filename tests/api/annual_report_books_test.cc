// The annual report against the books, on the charts the system ships: every template account is
// proposed a section of its own side and kind, the automatic assignment places what the
// suggestions propose, and then the report's result, placements and sides agree with the books;
// where they do not (no structure yet, an account placed nowhere) the data set's checks and a page
// of the PDF say so.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "annual_report_fixture.h"
#include "support/pdf_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::PdfFile;

constexpr std::string_view kNotice = "Aansluiting met de administratie";

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

struct Line {
  std::string_view account;
  std::string_view side;
  std::string_view amount;
};

class AnnualReportBooksTest : public AnnualReportApiTest {
 protected:
  void apply_chart(std::string_view company, std::string_view template_id) {
    auto applied = call_json("POST", "/api/v1/coa-templates/apply", {admin_},
                             fmt::format(R"({{"company_id":"{}","template_id":"{}"}})", company, template_id));
    ASSERT_EQ(applied.status, 200) << applied.body;
  }

  void apply_layout(std::string_view company = "default") {
    auto applied = post(fmt::format("/apply-template?legal_form=bv&company_id={}", company), "");
    ASSERT_EQ(applied.status, 200) << applied.body;
  }

  // A balanced booking of company default in 2025 through the booking route.
  void book(std::string_view journal, std::string_view date, std::string_view description,
            std::initializer_list<Line> lines) {
    std::string body_lines;
    int nr = 0;
    for (const Line& line : lines) {
      body_lines +=
          fmt::format(R"({}{{"line_nr":{},"account_id":"{}","effective_date":"{}","description":"{}","amount":"{}",)"
                      R"("debit_credit":"{}"}})",
                      nr == 0 ? "" : ",", nr + 1, line.account, date, description, line.amount, line.side);
      ++nr;
    }
    const int month = std::stoi(std::string(date.substr(5, 2)));
    auto booked = call_json(
        "POST", "/api/v1/journals/book?force=true", {admin_},
        fmt::format(R"({{"company_id":"default","id":0,"journal_id":"{}","description":"{}","period_number":{},)"
                    R"("fiscal_year":2025,"date":"{}","lines":[{}]}})",
                    journal, description, month, date, body_lines));
    ASSERT_EQ(booked.status, 200) << booked.body;
    ASSERT_EQ(body_json(booked).find("status")->as_string(), "created") << booked.body;
  }

  // Company default on the general chart, with the wages account that chart lacks, added by the
  // user without a category.
  void general_chart() {
    apply_chart("default", "algemeen");
    auto wages = call_json("POST", "/api/v1/ledger", {admin_},
                           R"({"company_id":"default","id":"46100","description":"Lonen en salarissen",)"
                           R"("account_type":"ProfitLoss"})");
    ASSERT_EQ(wages.status, 200) << wages.body;
  }

  // A year with a profit: capital, sales with VAT, purchases with input VAT, wages and a payment.
  void book_a_profitable_year() {
    book("MEMO", "2025-01-02", "Storting kapitaal", {{"11000", "Debit", "10000.00"}, {"20000", "Credit", "10000.00"}});
    book("VERKOOP", "2025-03-10", "Factuur 1",
         {{"13000", "Debit", "3630.00"}, {"80000", "Credit", "3000.00"}, {"15010", "Credit", "630.00"}});
    book("INKOOP", "2025-03-20", "Inkoop goederen",
         {{"40000", "Debit", "1065.00"}, {"15200", "Debit", "223.65"}, {"16000", "Credit", "1288.65"}});
    book("BANK", "2025-04-25", "Salaris april", {{"46100", "Debit", "500.00"}, {"11000", "Credit", "500.00"}});
    book("BANK", "2025-05-02", "Ontvangst factuur 1", {{"11000", "Debit", "3630.00"}, {"13000", "Credit", "3630.00"}});
  }

  json::Value generate() {
    auto answer = get("/generate?fiscal_year=2025");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return body_json(answer);
  }
  PdfFile pdf() {
    auto answer = get("/pdf?fiscal_year=2025");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return PdfFile(answer.body);
  }

  // The accounts the checks list as placed nowhere, with their balance of the year.
  static std::map<std::string, std::string> unplaced(const json::Value& data) {
    std::map<std::string, std::string> listed;
    for (const json::Value& account : data.find("checks")->find("unplaced_accounts")->as_array()) {
      listed[account.find("account_id")->as_string()] = account.find("current")->as_string();
    }
    return listed;
  }
  static std::string pair(const json::Value& data, std::string_view group, std::string_view name) {
    const json::Value* at = data.find(group)->find(name);
    return fmt::format("{} {}", at->find("current")->as_string(), at->find("previous")->as_string());
  }

  std::string placed_in(std::string_view account_id, std::string_view company = "default") {
    return placed_label(pool(), company, account_id);
  }
};

TEST_F(AnnualReportBooksTest, TheReportAgreesWithTheBooksOnceEveryAccountIsPlacedAndSaysSoWhereNot) {
  general_chart();
  book_a_profitable_year();
  // The books' own net result: 3000 sales - 1065 purchases - 500 wages.
  auto books = call("GET", "/api/v1/reports/profit-loss?fiscal_year=2025", {admin_});
  ASSERT_EQ(books.status, 200) << books.body;
  EXPECT_EQ(body_json(books).find("net_result")->as_string(), "1435.00");

  // Untouched: no structure, every account with a balance placed nowhere, and the PDF says so.
  const json::Value untouched = generate();
  EXPECT_FALSE(untouched.find("checks")->find("structure_applied")->as_bool());
  // The debtors account nets to nothing: no balance, nothing to place.
  EXPECT_EQ(unplaced(untouched), (std::map<std::string, std::string>{{"11000", "13130.00"},
                                                                     {"15010", "-630.00"},
                                                                     {"15200", "223.65"},
                                                                     {"16000", "-1288.65"},
                                                                     {"20000", "-10000.00"},
                                                                     {"40000", "1065.00"},
                                                                     {"46100", "500.00"},
                                                                     {"80000", "-3000.00"}}));
  EXPECT_EQ(pair(untouched, "checks", "result_difference"), "-1435.00 0");
  const std::string bare = pdf().text(2, 2);
  EXPECT_TRUE(contains(bare, kNotice)) << bare;
  EXPECT_TRUE(contains(bare, "Geen indeling toegepast")) << bare;
  EXPECT_TRUE(std::regex_search(bare, std::regex(R"(46100 +Lonen en salarissen +500,00)"))) << bare;

  // The bv layout and the automatic assignment: every account of the chart goes where it is
  // proposed, and the report then agrees with the books.
  apply_layout();
  const json::Value suggested = body_json(get("/suggest-mappings"));
  const std::int64_t accounts = count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'default'");
  auto assigned = post("/auto-assign-mappings", "{}");
  ASSERT_EQ(assigned.status, 200) << assigned.body;
  EXPECT_EQ(assigned.body,
            fmt::format(R"({{"status":"ok","added":{},"skipped_already_mapped":0,"skipped_no_match":0}})", accounts));
  ASSERT_EQ(static_cast<std::int64_t>(suggested.as_object().size()), accounts);
  for (const auto& [account_id, suggestion] : suggested.as_object()) {
    EXPECT_EQ(placed_in(account_id), suggestion.find("section_label")->as_string()) << account_id;
  }
  EXPECT_EQ(placed_in("40000"), "Kostprijs van de omzet");
  EXPECT_EQ(placed_in("15010"), "Belastingen en premies sociale verzekeringen");
  EXPECT_EQ(placed_in("46100"), "Algemene kosten");

  const json::Value placed = generate();
  EXPECT_EQ(pair(placed, "profit_loss", "result_before_tax"), "1435.00 0");
  EXPECT_EQ(pair(placed, "profit_loss", "gross_margin"), "1935.00 0");
  EXPECT_TRUE(placed.find("checks")->find("structure_applied")->as_bool());
  EXPECT_TRUE(unplaced(placed).empty());
  EXPECT_EQ(pair(placed, "checks", "result_difference"), "0.00 0");
  EXPECT_EQ(pair(placed, "checks", "balance_difference"), "0.00 0");
  // Before its destination the result stands apart on the liabilities side: 13353.65 of assets
  // against 11918.65 of debts and equity and the result of 1435.
  EXPECT_EQ(pair(placed, "balance", "result_of_year"), "1435.00 0");
  EXPECT_EQ(placed.find("balance")->find("check")->find("assets_current")->as_string(), "13353.65");
  EXPECT_EQ(placed.find("balance")->find("check")->find("liabilities_current")->as_string(), "13353.65");
  EXPECT_TRUE(placed.find("balance")->find("check")->find("balanced_current")->as_bool());

  PdfFile clean = pdf();
  EXPECT_FALSE(contains(clean.text(), kNotice)) << clean.text(2, 2);
  const std::string sheet = clean.text(2, 2);
  EXPECT_TRUE(contains(sheet, "Balans per 31 december 2025")) << sheet;
  EXPECT_TRUE(contains(sheet, "Resultaat boekjaar")) << sheet;
  EXPECT_TRUE(contains(clean.text(3, 3), "1.435,00")) << clean.text(3, 3);

  // With the destination posted the result is in equity and no line of its own shows.
  auto posted = get("/generate?fiscal_year=2025&post_result_destination=true");
  EXPECT_EQ(pair(body_json(posted), "balance", "result_of_year"), "0 0");
  EXPECT_EQ(pair(body_json(posted), "checks", "balance_difference"), "0.00 0");

  // One account taken out of its section: the checks and the notice name it and the difference.
  auto removed = del(fmt::format("/sections/accounts/delete?section_id={}&account_id=46100",
                                 count("SELECT section_id FROM annual_report_section_accounts WHERE company_id = "
                                       "'default' AND account_id = '46100'")));
  ASSERT_EQ(removed.status, 200) << removed.body;
  const json::Value missing = generate();
  EXPECT_EQ(unplaced(missing), (std::map<std::string, std::string>{{"46100", "500.00"}}));
  EXPECT_EQ(pair(missing, "checks", "result_difference"), "500.00 0");
  // The report's result is 500 too high, and so is its liabilities side.
  EXPECT_EQ(pair(missing, "checks", "balance_difference"), "-500.00 0");
  const std::string notice = pdf().text(2, 2);
  for (std::string_view part : {kNotice, std::string_view("Rekeningen met een saldo die in geen rubriek staan"),
                                std::string_view("Verschillen")}) {
    EXPECT_TRUE(contains(notice, part)) << part << "\n" << notice;
  }
  EXPECT_TRUE(std::regex_search(notice, std::regex(R"(46100 +Lonen en salarissen +500,00)"))) << notice;
  EXPECT_TRUE(std::regex_search(notice, std::regex(R"(min de administratie +500,00)"))) << notice;
  EXPECT_FALSE(contains(notice, "Geen indeling toegepast"));
}

// The close books the result from 99998 to 99997, both equity: the report of the closed year
// still agrees with the books, before and after the result's destination.
TEST_F(AnnualReportBooksTest, AfterTheYearEndCloseTheClosedYearsReportStillAgrees) {
  general_chart();
  book_a_profitable_year();
  apply_layout();
  ASSERT_EQ(post("/auto-assign-mappings", "{}").status, 200);
  auto closed = call("POST", "/api/v1/yearend/2025/close", {admin_});
  ASSERT_EQ(closed.status, 200) << closed.body;
  for (std::string_view destination : {"false", "true"}) {
    auto answer = get(fmt::format("/generate?fiscal_year=2025&post_result_destination={}", destination));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const json::Value data = body_json(answer);
    EXPECT_TRUE(data.find("checks")->find("unplaced_accounts")->as_array().empty()) << destination;
    EXPECT_EQ(pair(data, "checks", "result_difference"), "0.00 0") << destination;
    EXPECT_EQ(pair(data, "checks", "balance_difference"), "0.00 0") << destination;
    EXPECT_EQ(pair(data, "profit_loss", "result_before_tax"), "1435.00 0") << destination;
  }
}

// Where each chart's accounts go with the bv layout: never to the other side of the sheet nor to
// the other part of the statements, and the accounts of a known kind to their own section.
TEST_F(AnnualReportBooksTest, EveryChartTemplateAccountIsProposedASectionOfItsOwnSideAndKind) {
  const std::map<std::string_view, std::string_view> kinds = {
      {"02000", "Materiele vaste activa"},
      {"11000", "Liquide middelen"},
      {"13000", "Handelsdebiteuren"},
      {"14000", "Voorraden"},
      {"15010", "Belastingen en premies sociale verzekeringen"},  // VAT owed, not receivable
      {"15020", "Belastingen en premies sociale verzekeringen"},
      {"15200", "Te vorderen Omzetbelasting"},
      {"15620", "Belastingen en premies sociale verzekeringen"},
      {"16000", "Handelscrediteuren"},
      {"17000", "Overige schulden en overlopende passiva"},
      {"20000", "Eigen vermogen"},
      {"25000", "Langlopende schulden"},
      {"99998", "Eigen vermogen"},
      {"40000", "Kostprijs van de omzet"},
      {"43100", "Huisvestingskosten"},
      {"44100", "Vervoerskosten"},
      {"45100", "Kantoorkosten"},
      {"46100", "Algemene kosten"},  // wages: the layout has no personnel section, never transport
      {"46200", "Algemene kosten"},
      {"47100", "Administratie- en advieskosten"},
      {"47500", "Verkoopkosten"},
      {"48000", "Afschrijvingen"},
      {"49000", "Financiele lasten"},
      {"80000", "Netto-omzet"},
      {"84000", "Financiele baten"},
  };
  // The side or group the template's own category and description put an account in.
  auto expected_roots = [](std::string_view type, std::string_view category, std::string_view description) {
    using Roots = std::vector<std::string_view>;
    if (type == "Balance") {
      if (category == "BTW")
        return description.find("voorbelasting") != std::string_view::npos ||
                       description.find("invoer") != std::string_view::npos
                   ? Roots{"balance_assets"}
                   : Roots{"balance_liabilities"};
      if (category == "Schulden kort" || category == "Schulden lang" || category == "Eigen vermogen")
        return Roots{"balance_liabilities"};
      return Roots{"balance_assets"};
    }
    if (category == "Omzet") return Roots{"pl_revenue"};
    if (category == "Inkoop") return Roots{"pl_cost_of_sales"};
    if (category == "Opbrengsten financieel") return Roots{"pl_financial"};
    if (category == "Kosten \u2014 Financieel") return Roots{"pl_expenses", "pl_financial"};
    return Roots{"pl_expenses"};
  };

  auto catalogue = call("GET", "/api/v1/coa-templates", {admin_});
  ASSERT_EQ(catalogue.status, 200) << catalogue.body;
  std::vector<std::string> templates;
  const json::Value listed = body_json(catalogue);
  for (const json::Value& entry : listed.find("items")->as_array()) templates.push_back(entry.find("id")->as_string());
  ASSERT_EQ(templates.size(), 10u);
  for (const std::string& template_id : templates) {
    const std::string company = "chart-" + template_id;
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {company}));
    apply_chart(company, template_id);
    apply_layout(company);
    const json::Value suggested = body_json(get(fmt::format("/suggest-mappings?company_id={}", company)));
    const auto sections =
        pool().fetch_all("SELECT id, parent FROM annual_report_sections WHERE company_id = ?1", {company});
    ASSERT_TRUE(sections);
    std::map<std::int64_t, std::string> parent_of;
    for (const storage::Row& row : *sections) parent_of[*row.int64("id")] = *row.text("parent");
    const auto ledger = pool().fetch_all(
        "SELECT id, description, account_type, category FROM ledger_accounts WHERE company_id = ?1", {company});
    ASSERT_TRUE(ledger);
    for (const storage::Row& row : *ledger) {
      const std::string id = *row.text("id");
      const std::string where = fmt::format("{} {} {}", template_id, id, *row.text("description"));
      const json::Value* suggestion = suggested.find(id);
      ASSERT_NE(suggestion, nullptr) << where;
      const std::string& parent = parent_of[*suggestion->find("section_id")->as_i64()];
      const auto roots = expected_roots(*row.text("account_type"), row.lenient_text("category").value_or(""),
                                        *row.text("description"));
      EXPECT_NE(std::find(roots.begin(), roots.end(), parent), roots.end()) << where << " -> " << parent;
      if (auto kind = kinds.find(id); kind != kinds.end()) {
        EXPECT_EQ(suggestion->find("section_label")->as_string(), kind->second) << where;
      }
    }
  }
}

}  // namespace
}  // namespace mendavor::api::testing
