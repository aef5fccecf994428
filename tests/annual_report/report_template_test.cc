// The default layout: its 23 sections, the nine legal forms and the seven texts of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "annual_report/report_template.h"
#include "annual_report/sections.h"

namespace mendavor::annual_report {
namespace {

TEST(LegalFormTest, OnlyTheNineCodesAsWrittenAreKnown) {
  for (std::string_view code : LEGAL_FORM_CODES) EXPECT_TRUE(is_valid_legal_form(code)) << code;
  for (std::string_view code : {"BV", "bv ", " bv", "", "coöperatie", "besloten vennootschap", "b.v."}) {
    EXPECT_FALSE(is_valid_legal_form(code)) << code;
  }
}

TEST(ReportTemplateTest, TheSectionsAreTheSameForEveryFormUnderSixRoots) {
  const auto bv = build_default_report_template("bv");
  ASSERT_EQ(bv.sections.size(), 23U);
  std::vector<std::string> shown;
  std::set<std::string_view> roots;
  for (const auto& s : bv.sections) {
    EXPECT_TRUE(validate_section_parent(s.parent)) << s.parent;
    roots.insert(s.parent);
    std::string line = std::string(s.parent) + " " + std::string(s.label);
    if (s.show_detail) line += " [detail]";
    if (s.calculated) line += " [calculated " + std::string(s.calculated_formula.value_or("?")) + "]";
    if (!s.calculated && s.calculated_formula) line += " [stray formula]";
    shown.push_back(line);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "balance_assets Materiele vaste activa [detail]",
                       "balance_assets Voorraden",
                       "balance_assets Handelsdebiteuren",
                       "balance_assets Te vorderen Omzetbelasting",
                       "balance_assets Overlopende activa",
                       "balance_assets Liquide middelen [detail]",
                       "balance_liabilities Eigen vermogen [detail]",
                       "balance_liabilities Langlopende schulden",
                       "balance_liabilities Handelscrediteuren",
                       "balance_liabilities Belastingen en premies sociale verzekeringen",
                       "balance_liabilities Overige schulden en overlopende passiva",
                       "pl_revenue Netto-omzet [detail]",
                       "pl_cost_of_sales Kostprijs van de omzet",
                       "pl_expenses Bruto-marge [calculated pl_revenue - pl_cost_of_sales]",
                       "pl_expenses Afschrijvingen",
                       "pl_expenses Huisvestingskosten",
                       "pl_expenses Administratie- en advieskosten",
                       "pl_expenses Kantoorkosten",
                       "pl_expenses Vervoerskosten",
                       "pl_expenses Verkoopkosten",
                       "pl_expenses Algemene kosten",
                       "pl_financial Financiele baten",
                       "pl_financial Financiele lasten",
                   }));
  EXPECT_FALSE(roots.contains("pl_tax"));
  EXPECT_EQ(roots.size(), 6U);
  for (std::string_view code : LEGAL_FORM_CODES) {
    const auto other = build_default_report_template(code);
    ASSERT_EQ(other.sections.size(), bv.sections.size()) << code;
    for (std::size_t i = 0; i < other.sections.size(); ++i) EXPECT_EQ(other.sections[i].label, bv.sections[i].label);
  }
}

constexpr std::string_view kManagementContinuity =
    "De directie verklaart dat de continu\u00efteit van de onderneming voor ten minste 12 maanden vanaf de datum "
    "van vaststelling van deze jaarrekening is gewaarborgd op basis van de huidige financi\u00eble positie en de "
    "verwachte kasstromen. De jaarrekening is opgesteld op basis van de continu\u00efteitsveronderstelling.";

struct FormTexts {
  std::string_view code;
  std::string_view legal_form;
  std::string_view business_activity;
  std::string_view profit_destination;
  std::string_view continuity_starts;  // who declares, and about what
};

TEST(ReportTemplateTest, EachFormHasItsSevenTextsInOrder) {
  const FormTexts forms[] = {
      {"eenmanszaak", "Eenmanszaak", "De onderneming houdt zich bezig met...",
       "Het resultaat komt volledig ten gunste van de ondernemer.",
       "De ondernemer verklaart dat de continu\u00efteit van de onderneming "},
      {"vof", "Vennootschap onder firma", "De onderneming houdt zich bezig met...",
       "Het resultaat wordt verdeeld conform de in de vennootschapsakte vastgelegde winstverdeling tussen de "
       "vennoten.",
       "De vennoten verklaren dat de continu\u00efteit van de onderneming "},
      {"maatschap", "Maatschap", "De maatschap houdt zich bezig met...",
       "Het resultaat wordt verdeeld conform de in de maatschapsovereenkomst vastgelegde verdeling tussen de maten.",
       "De vennoten verklaren dat de continu\u00efteit van de onderneming "},
      {"cv", "Commanditaire vennootschap", "De onderneming houdt zich bezig met...",
       "Het resultaat wordt verdeeld conform de vennootschapsakte tussen beherende en commanditaire vennoten.",
       "De vennoten verklaren dat de continu\u00efteit van de onderneming "},
      {"bv", "Besloten vennootschap", "De vennootschap houdt zich bezig met...",
       "De algemene vergadering van aandeelhouders beslist over de bestemming van het resultaat.",
       kManagementContinuity},
      {"nv", "Naamloze vennootschap", "De vennootschap houdt zich bezig met...",
       "De algemene vergadering van aandeelhouders beslist over de bestemming van het resultaat.",
       kManagementContinuity},
      {"stichting", "Stichting", "De stichting heeft ten doel...",
       "Het resultaat wordt toegevoegd aan het eigen vermogen van de stichting.",
       "Het bestuur verklaart dat de continu\u00efteit van de stichting "},
      {"vereniging", "Vereniging", "De vereniging heeft ten doel...",
       "Het resultaat wordt toegevoegd aan het eigen vermogen van de vereniging.",
       "Het bestuur verklaart dat de continu\u00efteit van de vereniging "},
      {"cooperatie", "Cooperatie", "De cooperatie houdt zich bezig met...",
       "Het resultaat wordt verdeeld conform de statuten tussen de leden.", kManagementContinuity},
  };
  const std::vector<std::string_view> keys = {"legal_form",          "business_activity",       "valuation_principles",
                                              "result_principles",   "off_balance_obligations", "profit_destination",
                                              "continuity_statement"};
  const auto bv = build_default_report_template("bv");
  for (const FormTexts& form : forms) {
    const auto layout = build_default_report_template(form.code);
    ASSERT_EQ(layout.texts.size(), keys.size()) << form.code;
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(layout.texts[i].key, keys[i]) << form.code;
    EXPECT_EQ(layout.texts[0].value, form.legal_form);
    EXPECT_EQ(layout.texts[1].value, form.business_activity);
    EXPECT_EQ(layout.texts[2].value, bv.texts[2].value) << form.code;  // the same for every form
    EXPECT_EQ(layout.texts[3].value, bv.texts[3].value) << form.code;
    EXPECT_EQ(layout.texts[4].value, "");
    EXPECT_EQ(layout.texts[5].value, form.profit_destination);
    EXPECT_TRUE(layout.texts[6].value.starts_with(form.continuity_starts))
        << form.code << ": " << layout.texts[6].value;
    EXPECT_TRUE(
        layout.texts[6].value.ends_with(
            " is gewaarborgd. De jaarrekening is opgesteld op basis van de continu\u00efteitsveronderstelling.") ||
        layout.texts[6].value == kManagementContinuity)
        << form.code;
  }
}

TEST(ReportTemplateTest, ThePrinciplesAreLinesOfPlainTextWithoutATrailingLineFeed) {
  const auto layout = build_default_report_template("eenmanszaak");
  const std::string_view valuation = layout.texts[2].value;
  const std::string_view result = layout.texts[3].value;
  EXPECT_TRUE(
      valuation.starts_with("Algemeen\nDe jaarrekening is opgesteld in overeenstemming met in Nederland "
                            "algemeen aanvaarde grondslagen voor financiele verslaggeving, mede op basis "
                            "van Titel 9 Boek 2 BW en de Richtlijnen voor de Jaarverslaggeving voor kleine "
                            "rechtspersonen.\n\nActiva en passiva"));
  EXPECT_TRUE(valuation.ends_with("\n\nLiquide middelen\nLiquide middelen worden gewaardeerd tegen nominale waarde."));
  EXPECT_TRUE(result.starts_with("Algemeen\nHet resultaat wordt bepaald als het verschil tussen"));
  EXPECT_TRUE(
      result.ends_with("\n\nAfschrijvingen\nDe afschrijvingen op materiele vaste activa zijn berekend op "
                       "basis van de verkrijgingsprijs. Afschrijvingen vinden plaats volgens de lineaire "
                       "methode op basis van de geschatte economische levensduur."));
  for (std::string_view text : {valuation, result}) {
    for (char ch : text) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);
  }
  EXPECT_EQ(std::count(valuation.begin(), valuation.end(), '\n'), 12);
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 7);
}

}  // namespace
}  // namespace mendavor::annual_report
