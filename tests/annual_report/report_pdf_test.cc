// The annual report's PDF layout checked operation by operation: the amount notation, the flow
// rules, the wrapping of free texts, the cover, the chapters and their conditions, the notes, the
// page numbers; and the finished file read back with poppler's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "annual_report/report_pdf.h"
#include "annual_report/report_pdf_writer.h"
#include "support/pdf_tools.h"

namespace mendavor::annual_report {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

// Every operation of a page as a line: "text@x,y" for texts ("text@x,y size bold" with `fonts`),
// "rule@y" for rules.
std::vector<std::string> drawn(const ReportPage& page, bool fonts = false) {
  std::vector<std::string> out;
  for (const ReportOperation& operation : page) {
    if (const auto* text = std::get_if<ReportText>(&operation)) {
      out.push_back(
          fonts ? fmt::format("{}@{},{} {}{}", text->text, text->x, text->y, text->size, text->bold ? " bold" : "")
                : fmt::format("{}@{},{}", text->text, text->x, text->y));
    } else {
      out.push_back(fmt::format("rule@{}", std::get<ReportRule>(operation).y));
    }
  }
  return out;
}

// The texts of a page, in drawing order, without the frame.
std::vector<std::string> texts_of(const ReportPage& page) {
  std::vector<std::string> out;
  for (const ReportOperation& operation : page) {
    const auto* text = std::get_if<ReportText>(&operation);
    if (text && text->y != 287 && text->y != 15) out.push_back(text->text);
  }
  return out;
}

const Date kToday{year(2024), month(3), day(5)};

AnnualReportData empty_data() {
  AnnualReportData data;
  data.company_id = "acme";
  data.company_name = "Acme";
  data.company_size = "klein";
  data.fiscal_year = 2024;
  data.previous_year = 2023;
  return data;
}

// The first text of each page below the frame: the chapter heading (the cover's name).
std::vector<std::string> first_texts(const std::vector<ReportPage>& pages) {
  std::vector<std::string> out;
  for (const ReportPage& page : pages) {
    auto texts = texts_of(page);
    out.push_back(texts.empty() ? "" : texts.front());
  }
  return out;
}

TEST(ReportAmount, PrintsDashesGroupsDecimalCommasAndBrackets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0", "-"},
      {"0.00", "-"},
      {"-0.00", "-"},
      {"1234567.80", "1.234.567,80"},
      {"1234567.8", "1.234.567,80"},
      {"-1234.5", "(1.234,50)"},
      {"0.004", "0,00"},
      {"-0.004", "(0,00)"},
      {"1.239", "1,23"},  // cut, not rounded
      {"-1.239", "(1,23)"},
      {"100", "100,00"},
      {"999.99", "999,99"},
      {"1000", "1.000,00"},
      {"123456", "123.456,00"},
      {"12345678901234567890.12", "12.345.678.901.234.567.890,12"},
  };
  for (const auto& [value, printed] : cases) EXPECT_EQ(format_report_amount(dec(value)), printed) << value;
  // A figure of the data set is printed as the data set shows it: rounded half to even first.
  EXPECT_EQ(printed_amount(dec("0.015")), "0,02");
  EXPECT_EQ(printed_amount(dec("0.005")), "-");
  EXPECT_EQ(printed_amount(dec("-10.125")), "(10,12)");
}

TEST(ReportPdfWriter, EveryPageHasItsFrameAndTheFlowBreaksBelowTwentyFive) {
  ReportPdfWriter w("Acme \xE2\x80\x94 Jaarrekening 2024");
  EXPECT_EQ(drawn(w.current_page(), true), (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287 8",
                                                                     "rule@285", "Pagina 1@175,15 8"}));
  EXPECT_EQ(w.y(), 280);

  w.lower_y_by(255);  // exactly 25 stays
  EXPECT_EQ(w.y(), 25);
  w.make_room_for(0);
  EXPECT_EQ(w.page_number(), 1);
  w.lower_y_by(0.5f);  // below: the next page at once, the step not carried over
  EXPECT_EQ(w.page_number(), 2);
  EXPECT_EQ(w.y(), 280);
  ASSERT_EQ(w.finished_pages().size(), 1u);
  EXPECT_EQ(drawn(w.current_page()).back(), "Pagina 2@175,15");

  w.make_room_for(255);  // 280 - 255 = 25: room enough
  EXPECT_EQ(w.page_number(), 2);
  w.make_room_for(255.5f);
  EXPECT_EQ(w.page_number(), 3);
  EXPECT_EQ(w.y(), 280);

  w.draw_heading("Kop");
  w.draw_amount_row("Regel", "1,00", "", true);
  EXPECT_EQ(
      drawn(w.current_page(), true),
      (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287 8", "rule@285", "Pagina 3@175,15 8",
                                "Kop@20,276 13 bold", "rule@274.5", "Regel@20,268.5 9 bold", "1,00@145,268.5 9 bold"}));
  EXPECT_EQ(w.y(), 263.5);

  const auto pages = std::move(w).finish_document();
  EXPECT_EQ(pages.size(), 3u);
}

TEST(ReportPdfWriter, ParagraphsWrapAtNinetyFiveBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;  // "text@y"
    float y_after;
  };
  const std::string a47(47, 'a');
  const std::string a48(48, 'a');
  const std::string word120(120, 'w');
  std::string accents;
  for (int i = 0; i < 24; ++i) accents += "\xC3\xA9";  // 24 letters, 48 bytes
  const Case cases[] = {
      {"95 bytes fit", a47 + " " + a47, {a47 + " " + a47 + "@20,280"}, 275.5},
      {"96 bytes wrap", a47 + " " + a48, {a47 + "@20,280", a48 + "@20,275.5"}, 271},
      {"a long word stands alone",
       "kort " + word120 + " na",
       {"kort@20,280", word120 + "@20,275.5", "na@20,271"},
       266.5},
      {"a blank line lowers by 3", "een\n  \ntwee", {"een@20,280", "twee@20,272.5"}, 268},
      {"runs of white space, also no-break spaces, join as one space",
       "een \t twee\xC2\xA0\xC2\xA0"
       "drie\r",
       {"een twee drie@20,280"},
       275.5},
      {"bytes are counted, not letters", accents + " " + a47, {accents + "@20,280", a47 + "@20,275.5"}, 271},
  };
  for (const Case& c : cases) {
    ReportPdfWriter w("kop");
    w.draw_paragraphs(c.text);
    auto ops = drawn(w.current_page());
    ops.erase(ops.begin(), ops.begin() + 3);  // the frame
    EXPECT_EQ(ops, c.lines) << c.what;
    EXPECT_EQ(w.y(), c.y_after) << c.what;
  }
}

TEST(ReportPdfWriter, WithAMeasureParagraphsAlsoWrapAtTheLineWidth) {
  // 2 mm a byte: 85 bytes fill the 170 mm line, before the 95-byte rule applies.
  ReportPdfWriter w("kop", [](std::string_view text, float, bool) { return 2.0f * static_cast<float>(text.size()); });
  const std::string a42(42, 'a');
  const std::string word120(120, 'w');
  w.draw_paragraphs(a42 + " " + a42 + " b " + word120);
  std::vector<std::string> lines;
  std::vector<float> widths;
  for (const ReportOperation& operation : w.current_page()) {
    const auto* text = std::get_if<ReportText>(&operation);
    if (text && text->y != 287 && text->y != 15) {
      lines.push_back(text->text);
      widths.push_back(text->width);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{a42 + " " + a42, "b", word120}));
  // Every line carries the line's width, so the too long word is cut to it when drawn.
  EXPECT_EQ(widths, (std::vector<float>{170, 170, 170}));
}

TEST(ReportPdfWriter, TextsOfTheUserCarryTheWidthOfTheirPlace) {
  ReportPdfWriter w("kop");
  w.draw_heading("Hoofdstuk");
  w.draw_amount_row("Netto-omzet", "1,00", "2,00", false);
  SectionBlock block;
  block.sections.push_back(ReportSection{.label = "Omzet",
                                         .show_detail = true,
                                         .accounts = {AccountLine{.account_id = "8000", .description = "Verkoop"}}});
  w.draw_block_details(block);
  std::vector<std::string> widths;
  for (const ReportOperation& operation : w.current_page()) {
    if (const auto* text = std::get_if<ReportText>(&operation)) {
      widths.push_back(fmt::format("{}={}", text->text, text->width));
    }
  }
  EXPECT_EQ(widths, (std::vector<std::string>{"kop=170", "Pagina 1=0", "Hoofdstuk=170", "Netto-omzet=123", "1,00=0",
                                              "2,00=0", "Omzet=170", "8000  Verkoop=119", "-=0", "-=0",
                                              "Totaal Omzet=123", "-=0", "-=0"}));
}

TEST(AnnualReportLayout, TheCoverPlacesItsLinesByWhatTheCompanyHas) {
  AnnualReportData bare = empty_data();
  EXPECT_EQ(drawn(lay_out_annual_report(bare, kToday).pages.at(0), true),
            (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287 8", "rule@285", "Pagina 1@175,15 8",
                                      "Acme@20,240 22 bold", "Jaarrekening 2024@20,218 18 bold",
                                      "Gegenereerd op 05-03-2024@20,206 10"}));

  AnnualReportData full = empty_data();
  full.company_city = "Utrecht";
  full.legal_form = "Besloten vennootschap";
  const auto layout = lay_out_annual_report(full, kToday);
  EXPECT_EQ(layout.title, "Jaarrekening 2024 \xE2\x80\x94 Acme");
  EXPECT_EQ(drawn(layout.pages.at(0), true),
            (std::vector<std::string>{"Acme \xE2\x80\x94 Utrecht \xE2\x80\x94 Jaarrekening 2024@20,287 8", "rule@285",
                                      "Pagina 1@175,15 8", "Acme@20,240 22 bold", "Utrecht@20,230 14",
                                      "Besloten vennootschap@20,222 12", "Jaarrekening 2024@20,202 18 bold",
                                      "Gegenereerd op 05-03-2024@20,190 10"}));
  // Emptiness is plain length: a city of one space is printed and moves the lines.
  AnnualReportData spaced = empty_data();
  spaced.company_city = " ";
  EXPECT_EQ(texts_of(lay_out_annual_report(spaced, kToday).pages.at(0)).at(1), " ");
}

TEST(AnnualReportLayout, AnEmptyReportHasSixPagesWithTheirHeadings) {
  const auto pages = lay_out_annual_report(empty_data(), kToday).pages;
  EXPECT_EQ(first_texts(pages),
            (std::vector<std::string>{"Acme", "Balans per 31 december 2024", "Winst- en verliesrekening over 2024",
                                      "Algemene toelichting", "Toelichting op de balans per 31 december 2024",
                                      "Toelichting op de winst- en verliesrekening over 2024"}));
  // The balance sheet of a company without sections: captions, year columns, a rule and the total.
  EXPECT_EQ(drawn(pages[1]), (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287",
                                                       "rule@285",
                                                       "Pagina 2@175,15",
                                                       "Balans per 31 december 2024@20,276",
                                                       "rule@274.5",
                                                       "Activa@20,268.5",
                                                       "2024@145,262.5",
                                                       "2023@175,262.5",
                                                       "rule@257.5",
                                                       "rule@252.5",
                                                       "Totaal activa@20,248.5",
                                                       "-@145,248.5",
                                                       "-@175,248.5",
                                                       "Passiva@20,237.5",
                                                       "2024@145,231.5",
                                                       "2023@175,231.5",
                                                       "rule@226.5",
                                                       "rule@221.5",
                                                       "Totaal passiva@20,217.5",
                                                       "-@145,217.5",
                                                       "-@175,217.5"}));
  // The general notes without texts print a dash under each caption.
  EXPECT_EQ(texts_of(pages[3]), (std::vector<std::string>{"Algemene toelichting", "Aard van de bedrijfsactiviteiten",
                                                          "\xE2\x80\x94", "Grondslagen van waardering", "\xE2\x80\x94",
                                                          "Grondslagen van resultaatbepaling", "\xE2\x80\x94"}));
  // The notes chapters show only their headings.
  EXPECT_EQ(texts_of(pages[4]).size(), 1u);
  EXPECT_EQ(texts_of(pages[5]).size(), 1u);
}

TEST(AnnualReportLayout, StatementsListSectionsAndTheNotesOnlyDetailedOnes) {
  AnnualReportData data = empty_data();
  auto account = [](std::string_view id, std::string_view description, std::string_view current,
                    std::string_view previous) {
    return AccountLine{.account_id = std::string(id),
                       .description = std::string(description),
                       .current = dec(current),
                       .previous = dec(previous)};
  };
  data.revenue.sections = {
      ReportSection{.label = "Netto-omzet",
                    .current_total = dec("1234567.80"),
                    .previous_total = dec("1000"),
                    .accounts = {account("8000", "Omzet hoog", "1234567.80", "1000")}},
      ReportSection{.label = "Brutomarge", .calculated = true},
      ReportSection{.label = "Zonder detail",
                    .show_detail = false,
                    .current_total = dec("5"),
                    .accounts = {account("8100", "Omzet laag", "5", "0")}},
      ReportSection{.label = "Leeg"},
  };
  data.revenue.total_current = dec("1234572.80");
  data.expenses.sections = {ReportSection{
      .label = "Kosten", .current_total = dec("-1234.5"), .accounts = {account("4000", "Huur", "-1234.5", "0.004")}}};
  data.expenses.total_current = dec("-1234.5");
  data.result_before_tax = {dec("1235807.3"), dec("-0.015")};
  const auto pages = lay_out_annual_report(data, kToday).pages;
  ASSERT_EQ(pages.size(), 6u);

  const auto statement = drawn(pages[2], true);
  auto has = [&](const std::string& op) {
    return std::find(statement.begin(), statement.end(), op) != statement.end();
  };
  EXPECT_TRUE(has("Netto-omzet@20,259.5 9")) << fmt::format("{}", fmt::join(statement, "\n"));
  EXPECT_TRUE(has("1.234.567,80@145,259.5 9"));
  EXPECT_TRUE(has("1.000,00@175,259.5 9"));
  EXPECT_TRUE(has("Zonder detail@20,249.5 9"));
  EXPECT_TRUE(has("5,00@145,249.5 9"));
  EXPECT_TRUE(has("Brutomarge@20,254.5 9 bold"));  // calculated: bold, dashes
  EXPECT_TRUE(has("-@145,254.5 9 bold"));
  EXPECT_TRUE(has("Som der bedrijfsopbrengsten@20,234.5 9 bold"));
  EXPECT_TRUE(has("1.234.572,80@145,234.5 9 bold"));
  EXPECT_TRUE(has("(1.234,50)@145,207.5 9"));
  EXPECT_TRUE(has("Resultaat voor belastingen@20,170.5 9 bold"));
  EXPECT_TRUE(has("(0,02)@175,170.5 9 bold"));

  // Only the detailed, non-calculated sections with accounts are in the notes.
  EXPECT_EQ(drawn(pages[5], true),
            (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287 8",
                                      "rule@285",
                                      "Pagina 6@175,15 8",
                                      "Toelichting op de winst- en verliesrekening over 2024@20,276 13 bold",
                                      "rule@274.5",
                                      "Netto-omzet@20,266.5 10 bold",
                                      "8000  Omzet hoog@24,261.5 9",
                                      "1.234.567,80@145,261.5 9",
                                      "1.000,00@175,261.5 9",
                                      "rule@255.5",
                                      "Totaal Netto-omzet@20,251.5 9 bold",
                                      "1.234.567,80@145,251.5 9 bold",
                                      "1.000,00@175,251.5 9 bold",
                                      "Kosten@20,241.5 10 bold",
                                      "4000  Huur@24,236.5 9",
                                      "(1.234,50)@145,236.5 9",
                                      "-@175,236.5 9",
                                      "rule@230.5",
                                      "Totaal Kosten@20,226.5 9 bold",
                                      "(1.234,50)@145,226.5 9 bold",
                                      "-@175,226.5 9 bold"}));
}

TEST(AnnualReportLayout, OptionalChaptersFollowTheirData) {
  AnnualReportData data = empty_data();
  data.fixed_assets.categories = {AssetCategoryRow{.name = "Inventaris",
                                                   .opening_cost = dec("12000.00"),
                                                   .opening_depreciation = dec("-3600.00"),
                                                   .opening_book_value = dec("8400.00"),
                                                   .disposals = dec("99"),
                                                   .depreciation_this_year = dec("-2400.00"),
                                                   .closing_cost = dec("12000.00"),
                                                   .closing_depreciation = dec("-6000.00"),
                                                   .closing_book_value = dec("6000.00"),
                                                   .depreciation_pct = 20}};
  data.stakeholders = {CapitalMutation{.name = "Vennoot A",
                                       .opening_balance = dec("10000.00"),
                                       .withdrawals = dec("12000.00"),
                                       .interest = dec("400.00"),
                                       .share_of_result = dec("22500.00"),
                                       .closing_balance = dec("20900.00")}};
  data.texts = {{"off_balance_obligations", "Huurcontract tot 2030."}, {"profit_destination", "Naar reserves."}};
  const auto pages = lay_out_annual_report(data, kToday).pages;
  EXPECT_EQ(first_texts(pages),
            (std::vector<std::string>{
                "Acme", "Balans per 31 december 2024", "Winst- en verliesrekening over 2024", "Algemene toelichting",
                "Toelichting op de balans per 31 december 2024", "Mutatie-overzicht materiele vaste activa",
                "Kapitaal-mutaties per belanghebbende", "Niet in de balans opgenomen verplichtingen",
                "Toelichting op de winst- en verliesrekening over 2024", "Overige gegevens"}));
  EXPECT_EQ(texts_of(pages[5]), (std::vector<std::string>{"Mutatie-overzicht materiele vaste activa",
                                                          "Inventaris",
                                                          "Aanschafwaarde per 1 januari",
                                                          "12.000,00",
                                                          "Afschrijvingen per 1 januari",
                                                          "(3.600,00)",
                                                          "Boekwaarde per 1 januari",
                                                          "8.400,00",
                                                          "(Des)investeringen/correcties",
                                                          "-",
                                                          "Afschrijvingen",
                                                          "(2.400,00)",
                                                          "Aanschafwaarde per 31 december",
                                                          "12.000,00",
                                                          "Afschrijvingen per 31 december",
                                                          "(6.000,00)",
                                                          "Boekwaarde per 31 december",
                                                          "6.000,00",
                                                          "Afschrijvingspercentage",
                                                          "20%"}));
  EXPECT_EQ(drawn(pages[5]).back(), "20%@145,215.5");
  EXPECT_EQ(texts_of(pages[6]),
            (std::vector<std::string>{
                "Kapitaal-mutaties per belanghebbende", "Vennoot A", "Stand per 1 januari", "10.000,00", "Af: opnamen",
                "12.000,00", "Bij: stortingen", "-", "Bij: rentevergoeding over boekjaar", "400,00",
                "Aandeel in resultaat over boekjaar", "22.500,00", "Stand per 31 december", "20.900,00"}));
  EXPECT_EQ(texts_of(pages[7]),
            (std::vector<std::string>{"Niet in de balans opgenomen verplichtingen", "Huurcontract tot 2030."}));
}

TEST(AnnualReportLayout, OtherInformationNeedsADestinationOrAShownContinuityStatement) {
  struct Case {
    std::string_view size;
    std::string_view destination;
    std::string_view continuity;
    std::vector<std::string> printed;  // the chapter's texts; empty: no chapter
  };
  const std::string kContinuity = "Continu\xC3\xAFteitsverklaring";
  const Case cases[] = {
      {"klein", "", "Wij gaan door.", {}},
      {"Groot", " \n", "Wij gaan door.", {}},
      {"groot", "", "  ", {}},
      {"klein",
       "Naar reserves.",
       "Wij gaan door.",
       {"Overige gegevens", "Bestemming van het resultaat", "Naar reserves."}},
      {"groot", "", "Wij gaan door.", {"Overige gegevens", kContinuity, "Wij gaan door."}},
      {"middelgroot",
       "Naar reserves.",
       "Wij gaan door.",
       {"Overige gegevens", "Bestemming van het resultaat", "Naar reserves.", kContinuity, "Wij gaan door."}},
  };
  for (const Case& c : cases) {
    AnnualReportData data = empty_data();
    data.company_size = std::string(c.size);
    data.texts = {{"profit_destination", std::string(c.destination)},
                  {"continuity_statement", std::string(c.continuity)}};
    const auto pages = lay_out_annual_report(data, kToday).pages;
    if (c.printed.empty()) {
      EXPECT_EQ(pages.size(), 6u) << c.size << " " << c.destination;
      continue;
    }
    ASSERT_EQ(pages.size(), 7u) << c.size << " " << c.destination;
    EXPECT_EQ(texts_of(pages[6]), c.printed) << c.size << " " << c.destination;
  }
  // After a destination the statement stands 8 mm lower.
  AnnualReportData both = empty_data();
  both.company_size = "groot";
  both.texts = {{"profit_destination", "Naar reserves."}, {"continuity_statement", "Wij gaan door."}};
  const auto ops = drawn(lay_out_annual_report(both, kToday).pages.at(6));
  EXPECT_EQ(std::vector<std::string>(ops.end() - 4, ops.end()),
            (std::vector<std::string>{"Bestemming van het resultaat@20,268.5", "Naar reserves.@20,262.5",
                                      kContinuity + "@20,250", "Wij gaan door.@20,244"}));
}

TEST(AnnualReportLayout, AChapterEndingBelowTheLimitLeavesAPageWithOnlyItsFrame) {
  // 44 lines of the last general note end at y 27.5; its closing step of 3 goes below 25.
  AnnualReportData data = empty_data();
  std::string lines;
  for (int i = 1; i <= 44; ++i) lines += fmt::format("regel {}\n", i);
  lines.pop_back();
  data.texts = {{"result_principles", lines}};
  const auto pages = lay_out_annual_report(data, kToday).pages;
  ASSERT_EQ(pages.size(), 7u);
  EXPECT_EQ(drawn(pages[3]).back(), "regel 44@20,32");
  EXPECT_EQ(drawn(pages[4]),
            (std::vector<std::string>{"Acme \xE2\x80\x94 Jaarrekening 2024@20,287", "rule@285", "Pagina 5@175,15"}));
  EXPECT_EQ(first_texts(pages)[5], "Toelichting op de balans per 31 december 2024");
}

TEST(AnnualReportLayout, LongStatementsRunOnAndEveryPageIsNumbered) {
  AnnualReportData data = empty_data();
  for (int i = 0; i < 60; ++i) {
    data.assets.sections.push_back(
        ReportSection{.label = fmt::format("Sectie {}", i),
                      .accounts = {AccountLine{
                          .account_id = fmt::format("{:04}", i), .description = "Rekening", .current = dec("1")}}});
  }
  const auto pages = lay_out_annual_report(data, kToday).pages;
  ASSERT_GT(pages.size(), 8u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto ops = drawn(pages[i]);
    EXPECT_EQ(ops.at(2), fmt::format("Pagina {}@175,15", i + 1));
    for (const ReportOperation& operation : pages[i]) {
      const float y = std::holds_alternative<ReportText>(operation) ? std::get<ReportText>(operation).y
                                                                    : std::get<ReportRule>(operation).y;
      // Only the page number stands below the bottom limit.
      EXPECT_TRUE(y == 15 || y >= 25) << "page " << i + 1 << " y " << y;
    }
  }
}

TEST(AnnualReportPdf, TheFileReadsBackWithItsTitleFontsAndPages) {
  AnnualReportData data = empty_data();
  data.company_size = "groot";
  data.texts = {{"continuity_statement", "Caf\xC3\xA9 \xE2\x80\x94 doorgaan \xE2\x82\xAC"}};
  auto pdf = annual_report_pdf(data, kToday);
  ASSERT_TRUE(pdf) << pdf.error().message();
  EXPECT_EQ(pdf->file_name, "jaarrekening-2024-acme.pdf");
  mendavor::testing::PdfFile file(pdf->bytes);
  EXPECT_EQ(file.page_count(), 7);
  EXPECT_NE(file.info().find("Title:           Jaarrekening 2024 \xE2\x80\x94 Acme"), std::string::npos) << file.info();
  EXPECT_NE(file.info().find("595.276 x 841.89 pts (A4)"), std::string::npos);
  EXPECT_EQ(file.fonts(),
            (std::set<std::string>{"DejaVuSans,Book Identity-H yes", "DejaVuSans-Bold,Bold Identity-H yes"}));
  const auto pages = file.pages();
  ASSERT_EQ(pages.size(), 7u);
  EXPECT_NE(pages[6].find("Continu\xC3\xAFteitsverklaring"), std::string::npos) << pages[6];
  EXPECT_NE(pages[6].find("Caf\xC3\xA9 \xE2\x80\x94 doorgaan \xE2\x82\xAC"), std::string::npos) << pages[6];
  EXPECT_NE(pages[6].find("Pagina 7"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::annual_report
