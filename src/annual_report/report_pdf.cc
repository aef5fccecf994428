// The chapters of the annual report's PDF, in their order and with their conditions.
#include "annual_report/report_pdf.h"

#include <chrono>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/validation.h"
#include "pdf/pdf_document.h"

namespace mendavor::annual_report {
namespace {

constexpr std::string_view kDash = " \xE2\x80\x94 ";  // " — "

// The company's text under `key`; empty when it has none.
std::string_view text_of(const AnnualReportData& data, std::string_view key) {
  for (const auto& [name, value] : data.texts) {
    if (name == key) return value;
  }
  return {};
}

void draw_cover(ReportPdfWriter& w, const AnnualReportData& data, const Date& today) {
  w.lower_y_by(40);
  w.draw_text(data.company_name, 22, kLeftMargin, w.y(), true, kLineWidth);
  w.lower_y_by(10);
  if (!data.company_city.empty()) {
    w.draw_text(data.company_city, 14, kLeftMargin, w.y(), false, kLineWidth);
    w.lower_y_by(8);
  }
  if (!data.legal_form.empty()) {
    w.draw_text(data.legal_form, 12, kLeftMargin, w.y(), false, kLineWidth);
    w.lower_y_by(20);
  } else {
    w.lower_y_by(12);
  }
  w.draw_text(fmt::format("Jaarrekening {}", data.fiscal_year), 18, kLeftMargin, w.y(), true);
  w.lower_y_by(12);
  w.draw_text(fmt::format("Gegenereerd op {:02}-{:02}-{:04}", static_cast<unsigned>(today.day()),
                          static_cast<unsigned>(today.month()), static_cast<int>(today.year())),
              10, kLeftMargin, w.y(), false);
}

// The liabilities as the sheet prints them: with the year's result on a line of its own while it
// stands apart from the sections, and the side's total as the balance check takes it.
SectionBlock printed_liabilities(const AnnualReportData& data) {
  SectionBlock side = data.liabilities;
  const YearPair& result = data.result_of_year;
  if (!shown_amount(result.current).is_zero() || !shown_amount(result.previous).is_zero()) {
    side.sections.push_back(ReportSection{.label = "Resultaat boekjaar",
                                          .show_detail = false,
                                          .current_total = result.current,
                                          .previous_total = result.previous});
  }
  side.total_current = data.check.liabilities_current;
  side.total_previous = data.check.liabilities_previous;
  return side;
}

void draw_balance_sheet(ReportPdfWriter& w, const AnnualReportData& data) {
  w.new_page();
  w.draw_heading(fmt::format("Balans per 31 december {}", data.fiscal_year));
  w.draw_text("Activa", 11, kLeftMargin, w.y(), true);
  w.lower_y_by(6);
  w.draw_year_columns(data.fiscal_year);
  w.draw_block(data.assets, "Totaal activa");
  w.lower_y_by(4);
  w.make_room_for(20);
  w.draw_text("Passiva", 11, kLeftMargin, w.y(), true);
  w.lower_y_by(6);
  w.draw_year_columns(data.fiscal_year);
  w.draw_block(printed_liabilities(data), "Totaal passiva");
}

void draw_check_caption(ReportPdfWriter& w, std::string_view text) {
  w.make_room_for(15);
  w.lower_y_by(3);
  w.draw_text(text, 11, kLeftMargin, w.y(), true);
  w.lower_y_by(6);
}

void draw_unplaced_accounts(ReportPdfWriter& w, const AnnualReportData& data) {
  draw_check_caption(w, "Rekeningen met een saldo die in geen rubriek staan");
  w.draw_year_columns(data.fiscal_year);
  for (const UnplacedAccount& account : data.checks.unplaced_accounts) {
    w.draw_account_line(account.account_id, account.description, account.current, account.previous);
  }
}

void draw_differences(ReportPdfWriter& w, const AnnualReportData& data) {
  const YearPair& result = data.checks.result_difference;
  const YearPair& balance = data.checks.balance_difference;
  draw_check_caption(w, "Verschillen");
  w.draw_year_columns(data.fiscal_year);
  w.draw_amount_row("Resultaat volgens de jaarrekening min de administratie", printed_amount(result.current),
                    printed_amount(result.previous), false);
  w.draw_amount_row("Totaal activa min totaal passiva", printed_amount(balance.current),
                    printed_amount(balance.previous), false);
}

// The page that says where the report does not agree with the books; none when it does.
void draw_checks(ReportPdfWriter& w, const AnnualReportData& data) {
  const ReportChecks& checks = data.checks;
  if (checks.clean()) return;
  w.new_page();
  w.draw_heading("Aansluiting met de administratie");
  w.draw_paragraphs(
      "Deze jaarrekening sluit niet aan op de administratie. Los de punten hieronder op voordat u haar "
      "gebruikt.");
  if (!checks.structure_applied) {
    draw_check_caption(w, "Geen indeling toegepast");
    w.draw_paragraphs(
        "Er is geen indeling van de jaarrekening toegepast: zonder rubrieken tonen de balans en de winst- en "
        "verliesrekening geen bedragen. Pas het sjabloon van de rechtsvorm toe en deel de rekeningen in.");
  }
  if (!checks.unplaced_accounts.empty()) draw_unplaced_accounts(w, data);
  if (checks.has_differences()) draw_differences(w, data);
}

void draw_profit_and_loss(ReportPdfWriter& w, const AnnualReportData& data) {
  w.new_page();
  w.draw_heading(fmt::format("Winst- en verliesrekening over {}", data.fiscal_year));
  w.draw_year_columns(data.fiscal_year);
  auto result_row = [&](std::string_view label, const YearPair& pair) {
    w.draw_amount_row(label, printed_amount(pair.current), printed_amount(pair.previous), true);
  };
  w.draw_block(data.revenue, "Som der bedrijfsopbrengsten");
  w.draw_block(data.cost_of_sales, "Inkoopwaarde van de omzet");
  result_row("Bruto-marge", data.gross_margin);
  w.lower_y_by(3);
  w.draw_block(data.expenses, "Som van de bedrijfskosten");
  result_row("Bedrijfsresultaat", data.operating_result);
  w.lower_y_by(3);
  w.draw_block(data.financial, "Som van de financiele baten en lasten");
  result_row("Resultaat voor belastingen", data.result_before_tax);
}

void draw_general_notes(ReportPdfWriter& w, const AnnualReportData& data) {
  w.new_page();
  w.draw_heading("Algemene toelichting");
  constexpr std::pair<std::string_view, std::string_view> kNotes[] = {
      {"Aard van de bedrijfsactiviteiten", "business_activity"},
      {"Grondslagen van waardering", "valuation_principles"},
      {"Grondslagen van resultaatbepaling", "result_principles"},
  };
  for (const auto& [caption, key] : kNotes) {
    w.make_room_for(15);
    w.lower_y_by(3);
    w.draw_text(caption, 11, kLeftMargin, w.y(), true);
    w.lower_y_by(6);
    const std::string_view text = text_of(data, key);
    if (!is_blank(text)) {
      w.draw_paragraphs(text);
    } else {
      w.draw_text("\xE2\x80\x94", 9, kLeftMargin, w.y(), false);  // —
      w.lower_y_by(5);
    }
    w.lower_y_by(3);
  }
}

void draw_fixed_assets(ReportPdfWriter& w, const FixedAssetMovements& movements) {
  if (movements.categories.empty()) return;
  w.new_page();
  w.draw_heading("Mutatie-overzicht materiele vaste activa");
  for (const AssetCategoryRow& row : movements.categories) {
    w.make_room_for(60);
    w.lower_y_by(3);
    w.draw_text(row.name, 11, kLeftMargin, w.y(), true, kLineWidth);
    w.lower_y_by(6);
    auto amount_row = [&](std::string_view label, const Decimal& value, bool bold = false) {
      w.draw_amount_row(label, printed_amount(value), "", bold);
    };
    amount_row("Aanschafwaarde per 1 januari", row.opening_cost);
    amount_row("Afschrijvingen per 1 januari", row.opening_depreciation);
    amount_row("Boekwaarde per 1 januari", row.opening_book_value, true);
    w.lower_y_by(2);
    amount_row("(Des)investeringen/correcties", row.additions);
    amount_row("Afschrijvingen", row.depreciation_this_year);
    w.lower_y_by(2);
    amount_row("Aanschafwaarde per 31 december", row.closing_cost);
    amount_row("Afschrijvingen per 31 december", row.closing_depreciation);
    amount_row("Boekwaarde per 31 december", row.closing_book_value, true);
    w.draw_amount_row("Afschrijvingspercentage", fmt::format("{}%", row.depreciation_pct), "", false);
    w.lower_y_by(4);
  }
}

void draw_capital_mutations(ReportPdfWriter& w, const std::vector<CapitalMutation>& stakeholders) {
  if (stakeholders.empty()) return;
  w.new_page();
  w.draw_heading("Kapitaal-mutaties per belanghebbende");
  for (const CapitalMutation& row : stakeholders) {
    w.make_room_for(45);
    w.lower_y_by(3);
    w.draw_text(row.name, 11, kLeftMargin, w.y(), true, kLineWidth);
    w.lower_y_by(6);
    const std::pair<std::string_view, const Decimal*> rows[] = {
        {"Stand per 1 januari", &row.opening_balance},
        {"Af: opnamen", &row.withdrawals},
        {"Bij: stortingen", &row.deposits},
        {"Bij: rentevergoeding over boekjaar", &row.interest},
        {"Aandeel in resultaat over boekjaar", &row.share_of_result},
    };
    for (const auto& [label, value] : rows) w.draw_amount_row(label, printed_amount(*value), "", false);
    w.draw_amount_row("Stand per 31 december", printed_amount(row.closing_balance), "", true);
    w.lower_y_by(4);
  }
}

void draw_other_information(ReportPdfWriter& w, const AnnualReportData& data) {
  const std::string_view destination = text_of(data, "profit_destination");
  const std::string_view continuity = text_of(data, "continuity_statement");
  const bool has_destination = !is_blank(destination);
  const bool shows_continuity =
      (data.company_size == "groot" || data.company_size == "middelgroot") && !is_blank(continuity);
  if (!has_destination && !shows_continuity) return;
  w.new_page();
  w.draw_heading("Overige gegevens");
  if (has_destination) {
    w.draw_text("Bestemming van het resultaat", 11, kLeftMargin, w.y(), true);
    w.lower_y_by(6);
    w.draw_paragraphs(destination);
  }
  if (shows_continuity) {
    if (has_destination) w.lower_y_by(8);
    w.draw_text("Continu\xC3\xAFteitsverklaring", 11, kLeftMargin, w.y(), true);  // ï
    w.lower_y_by(6);
    w.draw_paragraphs(continuity);
  }
}

}  // namespace

std::string annual_report_title(const AnnualReportData& data) {
  return fmt::format("Jaarrekening {}{}{}", data.fiscal_year, kDash, data.company_name);
}

AnnualReportLayout lay_out_annual_report(const AnnualReportData& data, const Date& today, TextMeasure measure) {
  const std::string& name = data.company_name;
  std::string header = data.company_city.empty() ? fmt::format("{}{}Jaarrekening {}", name, kDash, data.fiscal_year)
                                                 : fmt::format("{}{}{}{}Jaarrekening {}", name, kDash,
                                                               data.company_city, kDash, data.fiscal_year);
  ReportPdfWriter w(std::move(header), std::move(measure));
  draw_cover(w, data, today);
  draw_checks(w, data);
  draw_balance_sheet(w, data);
  draw_profit_and_loss(w, data);
  draw_general_notes(w, data);

  w.new_page();
  w.draw_heading(fmt::format("Toelichting op de balans per 31 december {}", data.fiscal_year));
  w.draw_block_details(data.assets);
  w.draw_block_details(data.liabilities);

  draw_fixed_assets(w, data.fixed_assets);
  draw_capital_mutations(w, data.stakeholders);

  if (const std::string_view obligations = text_of(data, "off_balance_obligations"); !is_blank(obligations)) {
    w.new_page();
    w.draw_heading("Niet in de balans opgenomen verplichtingen");
    w.draw_paragraphs(obligations);
  }

  w.new_page();
  w.draw_heading(fmt::format("Toelichting op de winst- en verliesrekening over {}", data.fiscal_year));
  for (const SectionBlock* block : {&data.revenue, &data.cost_of_sales, &data.expenses, &data.financial}) {
    w.draw_block_details(*block);
  }

  draw_other_information(w, data);
  return AnnualReportLayout{.title = annual_report_title(data), .pages = std::move(w).finish_document()};
}

Result<AnnualReportPdf> annual_report_pdf(const AnnualReportData& data, const Date& today) {
  // One document measures the layout and receives it, so each font file is read once.
  auto doc = TRY(pdf::PdfDocument::create(annual_report_title(data)));
  const AnnualReportLayout layout = lay_out_annual_report(data, today, measure_in(doc));
  return AnnualReportPdf{.file_name = fmt::format("jaarrekening-{}-{}.pdf", data.fiscal_year, data.company_id),
                         .bytes = TRY(finish_pdf(doc, layout.pages))};
}

}  // namespace mendavor::annual_report
