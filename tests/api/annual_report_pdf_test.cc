// The annual report's PDF (GET /api/v1/annual-report/pdf) read back with poppler's tools: the
// answer's headers, the pages and chapters of a fresh company and of one with the bv template,
// the printed amounts, the fixed-asset and capital chapters, the cover's places and local date,
// the file name of any company id, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "annual_report_fixture.h"
#include "core/clock.h"
#include "support/pdf_tools.h"
#include "support/scoped_time_zone.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::PdfFile;

constexpr std::string_view kContinuity = "Continu\xC3\xAFteitsverklaring";

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class AnnualReportPdfTest : public AnnualReportApiTest {
 protected:
  http::Response pdf(std::string_view query) { return get(fmt::format("/pdf?{}", query)); }

  // The text of the PDF answered for `query`; fails the test when the answer is no PDF.
  std::string pdf_text(std::string_view query) {
    auto answer = pdf(query);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? PdfFile(answer.body).text() : "";
  }

  void account(std::string_view id, std::string_view description) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES ('default', ?1, ?2, "
        "'ProfitLoss')",
        {id, description}));
  }
  void section(std::string_view parent, std::string_view label, std::string_view account_id) {
    auto id = pool().fetch_int(
        "INSERT INTO annual_report_sections (company_id, parent, label) VALUES ('default', ?1, ?2) RETURNING id",
        {parent, label});
    ASSERT_TRUE(id);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (?1, 'default', ?2)",
        {*id, account_id}));
  }
  // A posted 2024 booking line of company default on `account`.
  void line(std::int64_t booking, std::string_view account_id, std::string_view side, std::string_view amount) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR IGNORE INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
        "date) VALUES ('default', ?1, 'MEMO', 'b', 6, 2024, '2024-06-30')",
        {booking}));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit) VALUES ('default', ?1, (SELECT COUNT(*) + 1 FROM transaction_lines WHERE "
        "company_id = 'default' AND transaction_id = ?1), ?2, '2024-06-30', 'l', ?3, ?4)",
        {booking, account_id, amount, side}));
  }
};

TEST_F(AnnualReportPdfTest, AFreshCompanyGetsSevenPagesInDejaVuSansTheSecondSayingNoStructureIsApplied) {
  auto answer = pdf("fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-type"), "application/pdf");
  EXPECT_EQ(answer.headers.get("content-disposition"), "inline; filename=\"jaarrekening-2024-default.pdf\"");
  ASSERT_TRUE(answer.body.starts_with("%PDF-"));

  PdfFile file(answer.body);
  EXPECT_EQ(file.page_count(), 7);
  EXPECT_TRUE(contains(file.info(), "Title:           Jaarrekening 2024 \xE2\x80\x94 Default")) << file.info();
  EXPECT_EQ(file.fonts(),
            (std::set<std::string>{"DejaVuSans,Book Identity-H yes", "DejaVuSans-Bold,Bold Identity-H yes"}));
  const std::string text = file.text();
  for (std::string_view expected :
       {"Default \xE2\x80\x94 Jaarrekening 2024", "Balans per 31 december 2024", "Totaal activa", "Totaal passiva",
        "Winst- en verliesrekening over 2024", "Resultaat voor belastingen", "Algemene toelichting",
        "Toelichting op de balans per 31 december 2024", "Toelichting op de winst- en verliesrekening over 2024",
        "Pagina 7"}) {
    EXPECT_TRUE(contains(text, expected)) << expected << "\n" << text;
  }
  for (std::string_view absent : {"Overige gegevens", "Pagina 8", "Mutatie-overzicht", "Kapitaal-mutaties",
                                  "Niet in de balans opgenomen verplichtingen"}) {
    EXPECT_FALSE(contains(text, absent)) << absent;
  }
  // Right after the cover: no structure, so no figure of the books can show.
  const std::string notice = file.text(2, 2);
  EXPECT_TRUE(contains(notice, "Aansluiting met de administratie")) << notice;
  EXPECT_TRUE(contains(notice, "Geen indeling toegepast")) << notice;
  // The year columns of the statements.
  EXPECT_TRUE(contains(file.text(3, 3), "2024")) << file.text(3, 3);
  EXPECT_TRUE(contains(file.text(3, 3), "2023"));
}

TEST_F(AnnualReportPdfTest, TheBvTemplatePrintsTheOtherInformation) {
  ASSERT_EQ(post("/apply-template?legal_form=bv", "").status, 200);
  PdfFile small(pdf("fiscal_year=2024").body);
  const std::string text = small.text();
  EXPECT_TRUE(contains(text, "Overige gegevens")) << text;
  EXPECT_TRUE(contains(text, "Bestemming van het resultaat"));
  EXPECT_FALSE(contains(text, kContinuity));
  EXPECT_TRUE(contains(small.pages().back(), fmt::format("Pagina {}", small.page_count())));

  ASSERT_TRUE(pool().execute(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'company_size', 'groot')"));
  PdfFile large(pdf("fiscal_year=2024").body);
  EXPECT_TRUE(contains(large.text(), kContinuity)) << large.text();
  const auto pages = large.pages();
  ASSERT_EQ(static_cast<int>(pages.size()), large.page_count());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(contains(pages[i], fmt::format("Pagina {}", i + 1))) << i;
  }
}

TEST_F(AnnualReportPdfTest, AmountsPrintWithDotsCommasDashesAndBrackets) {
  account("8000", "Omzet");
  account("4000", "Huur");
  section("pl_revenue", "Netto-omzet", "8000");
  section("pl_expenses", "Huisvestingskosten", "4000");
  line(1, "8000", "Credit", "1234567.80");
  line(2, "4000", "Credit", "1234.50");  // a refund: an expense section of -1234.50
  // These books have no balance side, so page 2 says the sheet does not balance; page 4 is the
  // profit and loss.
  const std::string statement = PdfFile(pdf("fiscal_year=2024").body).text(4, 4);
  auto row = [&](std::string_view label) {
    const std::size_t at = statement.find(label);
    return at == std::string::npos ? std::string() : statement.substr(at, statement.find('\n', at) - at);
  };
  EXPECT_TRUE(contains(row("Netto-omzet"), "1.234.567,80")) << statement;
  EXPECT_TRUE(contains(row("Huisvestingskosten"), "(1.234,50)")) << statement;
  EXPECT_TRUE(contains(row("Resultaat voor belastingen"), "1.235.802,30")) << statement;
  // The empty financial block: its total is a dash in both columns.
  const std::string financial = row("Som van de financiele baten en lasten");
  EXPECT_EQ(std::count(financial.begin(), financial.end(), '-'), 2) << financial;
  // The notes list the accounts.
  EXPECT_TRUE(std::regex_search(PdfFile(pdf("fiscal_year=2024").body).text(7, 7), std::regex("8000 +Omzet")));
}

TEST_F(AnnualReportPdfTest, TheMachineAndAStakeholderGetChaptersOfTheirOwn) {
  ASSERT_EQ(post("/fixed-assets", R"({"description":"Machine","category":"Inventaris",)"
                                  R"("purchase_date":"2022-07-01","purchase_price":"12000.00",)"
                                  R"("depreciation_years":5})")
                .status,
            200);
  ASSERT_EQ(post("/stakeholders", R"({"name":"Vennoot A","share_pct":"50.00"})").status, 200);
  PdfFile file(pdf("fiscal_year=2024").body);
  EXPECT_EQ(file.page_count(), 9);
  const auto pages = file.pages();
  ASSERT_EQ(pages.size(), 9u);
  // Page 2 says no structure is applied. Page 7: the movement schedule; page 8: the capital
  // mutations, each on a page of its own.
  EXPECT_TRUE(contains(pages[6], "Mutatie-overzicht materiele vaste activa")) << pages[6];
  EXPECT_TRUE(contains(pages[6], "Inventaris"));
  EXPECT_TRUE(contains(pages[6], "(6.000,00)"));
  const std::size_t pct = pages[6].find("Afschrijvingspercentage");
  ASSERT_NE(pct, std::string::npos);
  EXPECT_TRUE(contains(pages[6].substr(pct, pages[6].find('\n', pct) - pct), "20%")) << pages[6];
  EXPECT_FALSE(contains(pages[6], "Kapitaal-mutaties"));
  EXPECT_TRUE(contains(pages[7], "Kapitaal-mutaties per belanghebbende")) << pages[7];
  EXPECT_TRUE(contains(pages[7], "Vennoot A"));
  EXPECT_TRUE(contains(pages[7], "Stand per 31 december"));
  EXPECT_TRUE(contains(pages[8], "Toelichting op de winst- en verliesrekening over 2024"));
}

TEST_F(AnnualReportPdfTest, TheCoverStandsAtItsPlacesWithTheLocalDate) {
  // 23:30 UTC on New Year's Eve is already 1 January in Amsterdam.
  mendavor::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock::set_for_testing(clock::TimePoint(
      (std::chrono::sys_days(std::chrono::year(2024) / 12 / 31) + std::chrono::hours(23) + std::chrono::minutes(30))
          .time_since_epoch()));
  PdfFile file(pdf("fiscal_year=2024").body);
  // pdftotext measures from the top of the page; a baseline at y mm lies inside its word's box,
  // close to the bottom edge (the descent).
  auto baseline_in_box = [](const mendavor::testing::PdfWord& word, double y_mm, double size) {
    const double baseline = 841.8898 - y_mm * 2.834646;
    return word.y_min < baseline && baseline <= word.y_max && word.y_max - baseline < 0.3 * size;
  };
  auto find = [&](std::string_view text) {
    for (const auto& word : file.words()) {
      if (word.page == 1 && word.text == text && word.y_min > 40) return word;  // below the page header
    }
    ADD_FAILURE() << text << " not on the cover";
    return mendavor::testing::PdfWord{};
  };
  EXPECT_TRUE(baseline_in_box(find("Default"), 240, 22));
  EXPECT_NEAR(find("Default").x_min, 20 * 2.834646, 0.5);
  EXPECT_TRUE(baseline_in_box(find("Jaarrekening"), 218, 18));
  EXPECT_TRUE(baseline_in_box(find("Gegenereerd"), 206, 10));
  EXPECT_TRUE(baseline_in_box(find("01-01-2025"), 206, 10));
  EXPECT_TRUE(baseline_in_box(find("Pagina"), 15, 8));
}

TEST_F(AnnualReportPdfTest, AnyCompanyIdGivesAHeaderThatHolds) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {"a\"b\r\n"}));
  auto answer = pdf("fiscal_year=2024&company_id=a%22b%0D%0A");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-disposition"),
            R"(inline; filename="jaarrekening-2024-a_b__.pdf"; filename*=UTF-8''jaarrekening-2024-a%22b%0D%0A.pdf)");
  // The name is the company's, here its id.
  EXPECT_TRUE(contains(PdfFile(answer.body).text(1, 1), "Jaarrekening 2024"));
}

TEST_F(AnnualReportPdfTest, RefusalsAreThoseOfTheDataSet) {
  auto missing = pdf("company_id=default");
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(missing.body.starts_with("Failed to deserialize query string: ")) << missing.body;
  EXPECT_EQ(pdf("fiscal_year=2024&exclude_result_accounts=yes").status, 400);

  // A failing data set is answered as the data set route answers it.
  account("8000", "Omzet");
  section("pl_revenue", "Netto-omzet", "8100");
  auto broken = pdf("fiscal_year=2024");
  EXPECT_EQ(broken.status, 404);
  EXPECT_EQ(error_text(broken), "LedgerAccount '8100' not found");
  EXPECT_EQ(broken.body, get("/generate?fiscal_year=2024").body);

  // A user listed for no company reaches only company default.
  auto clerk = session_header(add_session(add_user("clerk")));
  EXPECT_EQ(call("GET", "/api/v1/annual-report/pdf?fiscal_year=2024&company_id=acme", {clerk}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/annual-report/pdf?fiscal_year=2024", {}).status, 401);
}

TEST_F(AnnualReportPdfTest, LongAndNonLatinTextsPrintCutToTheirPlace) {
  const std::string scripts =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
      "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
      "\xC5\x82\xC5\x91";  // Ελληνικά Кириллица łő
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string long_name = scripts + " " + std::string(100 * 1024, 'n');
  ASSERT_TRUE(pool().execute(
      "INSERT INTO companies (id, name) VALUES ('default', ?1) ON CONFLICT (id) DO UPDATE SET name = excluded.name",
      {long_name}));
  account("8000", "Omzet " + std::string(100 * 1024, 'o'));
  section("pl_revenue", "Netto-omzet " + std::string(100 * 1024, 's'), "8000");
  line(1, "8000", "Credit", "100");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO annual_report_texts (company_id, key, value) VALUES ('default', 'business_activity', ?1)",
      {scripts + " " + std::string(100 * 1024, 'w') + " einde"}));

  auto answer = pdf("fiscal_year=2024");
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  PdfFile file(answer.body);
  const std::string text = file.text();
  const std::vector<std::string> expected_parts = {scripts + " nnn", "n" + ellipsis, "Netto-omzet sss",
                                                   "s" + ellipsis,   "Omzet ooo",    "o" + ellipsis,
                                                   scripts + "\n",   "w" + ellipsis, "einde"};
  for (const std::string& expected : expected_parts) {
    EXPECT_TRUE(contains(text, expected)) << expected.substr(0, 40);
  }
  EXPECT_TRUE(contains(file.info(), "Title:           Jaarrekening 2024 \xE2\x80\x94 " + scripts)) << file.info();
  // Every word stays on the page: cut texts end before the page's right edge.
  for (const auto& word : file.words()) EXPECT_LE(word.x_max, 595.3) << word.text.substr(0, 40);
  // On the statement (page 4, after the notice that these one-sided books do not balance) the cut
  // label leaves the amount column (145 mm) free.
  int labels = 0;
  for (const auto& word : file.words()) {
    if (word.page != 4 || !word.text.starts_with("sss")) continue;
    ++labels;
    EXPECT_LE(word.x_max, 143 * 2.834646 + 0.5);
  }
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace mendavor::api::testing
