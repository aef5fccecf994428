// The proposal tables: RGS prefixes, description keywords, the chart's places by number range and
// category, and the case-blind section lookup.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "annual_report/section_proposals.h"
#include "core/text_case.h"

namespace mendavor::annual_report {
namespace {

TEST(RgsPrefixTest, TheLongestPrefixWinsAndTheCodeIsTakenAsGiven) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"BLimBan001", "Liquide middelen"},
      {"BLimKas01", "Liquide middelen"},
      {"BVorHad1", "Handelsdebiteuren"},
      {"WAkoXx", "Algemene kosten"},  // WAko; WAkpAko does not lead it
      {"WAkpAko12", "Algemene kosten"},
      {"WBedAut", "Vervoerskosten"},
      {"WOmzNet", "Netto-omzet"},
      {" WOmzNet", std::nullopt},    // not trimmed here
      {"blimban001", std::nullopt},  // case counts
      {"WAk", std::nullopt},         // shorter than every prefix it starts
      {"", std::nullopt},
  };
  for (const auto& [code, label] : cases) {
    const RgsPrefix* found = find_rgs_prefix(code);
    if (!label) {
      EXPECT_EQ(found, nullptr) << code;
      continue;
    }
    ASSERT_NE(found, nullptr) << code;
    EXPECT_EQ(found->section_label, *label) << code;
  }
  EXPECT_EQ(find_rgs_prefix("WAkpAko1")->prefix, "WAkpAko");
  EXPECT_EQ(RGS_PREFIXES.front().prefix, "BMvaMva");
  EXPECT_EQ(RGS_PREFIXES.back().section_label, "Financiele lasten");
}

TEST(DescriptionKeywordTest, TheFirstGroupInTableOrderAndItsFirstKeywordMatch) {
  struct Case {
    std::string_view description;
    std::optional<std::string_view> label;
    std::string_view keyword;
  };
  const Case cases[] = {
      {"Huur auto", "Huisvestingskosten", "huur"},      // the housing group comes before transport
      {"Leaseauto", "Vervoerskosten", "auto"},          // the earlier keyword of the group
      {"Gastenverblijf", "Huisvestingskosten", "gas"},  // no word boundaries
      {"Rente betaald bank", "Financiele lasten", "rente betaald"},
      {"Rentebaten en bankkosten", "Financiele baten", "rentebaten"},
      {"Microsoft Office 365", "Kantoorkosten", "office"},
      {"Afschrijving inventaris", "Afschrijvingen", "afschrijving"},
      {"Assurantiepremie", "Algemene kosten", "assurantie"},
      {"OV-kosten", "Vervoerskosten", "ov-kosten"},
      {"Omzet hoog", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto match = match_description_keyword(lower_case_unicode(c.description));
    if (!c.label) {
      EXPECT_FALSE(match) << c.description;
      continue;
    }
    ASSERT_TRUE(match) << c.description;
    EXPECT_EQ(match->section_label, *c.label) << c.description;
    EXPECT_EQ(match->keyword, c.keyword) << c.description;
  }
  // The table's keywords are compared with lower-cased text only.
  EXPECT_FALSE(match_description_keyword("HUUR"));
}

TEST(ChartPlaceTest, TheNumberGivesTheSideAndGroupAndTheChartsCategoryTheSection) {
  constexpr auto B = AccountType::Balance;
  constexpr auto P = AccountType::ProfitLoss;
  struct Case {
    std::string_view id;
    std::optional<AccountType> type;
    std::string_view category;
    std::optional<std::string_view> root;  // none: no place
    std::string_view first_label;
    std::string_view matched;
  };
  const Case cases[] = {
      // VAT owed is a debt, input VAT a receivable, whatever the category says.
      {"15010", B, "BTW", "balance_liabilities", "Belastingen en premies sociale verzekeringen", "150"},
      {"15200", B, "BTW", "balance_assets", "Te vorderen Omzetbelasting", "152"},
      {"15300", B, "BTW", "balance_assets", "Te vorderen Omzetbelasting", "153"},
      {"15690", B, "BTW", "balance_liabilities", "Belastingen en premies sociale verzekeringen", "156"},
      {"16000", B, "Schulden kort", "balance_liabilities", "Handelscrediteuren", "16"},
      {"13000", B, "Vorderingen", "balance_assets", "Handelsdebiteuren", "13"},
      {"13500", B, "Vorderingen", "balance_assets", "Onderhanden werk", "135"},
      {"0100", B, "", "balance_assets", "Materiele vaste activa", "0"},
      {"0600", B, "", "balance_liabilities", "Eigen vermogen", "06"},
      {"25000", B, "Schulden lang", "balance_liabilities", "Langlopende schulden", "25"},
      {"99998", B, "Eigen vermogen", "balance_liabilities", "Eigen vermogen", "99"},
      // Wages are personnel costs, never transport; the chart's category picks within the group.
      {"46100", P, "Kosten \u2014 Personeel", "pl_expenses", "Personeelskosten", "Kosten \u2014 Personeel"},
      {"46100", P, "", "pl_expenses", "Personeelskosten", "46"},
      {"44300", P, "Kosten \u2014 Locatie", "pl_expenses", "Huisvestingskosten", "Kosten \u2014 Locatie"},
      {"44300", P, "Kosten \u2014 Voertuig", "pl_expenses", "Vervoerskosten", "Kosten \u2014 Voertuig"},
      {"47100", P, "Kosten \u2014 Algemeen", "pl_expenses", "Administratie- en advieskosten", "471"},
      {"47500", P, "Kosten \u2014 Marketing", "pl_expenses", "Verkoopkosten", "Kosten \u2014 Marketing"},
      // A category never moves an account across the number's group: bank charges at 478 stay costs.
      {"47800", P, "Kosten \u2014 Financieel", "pl_expenses", "Algemene kosten", "47"},
      {"49000", P, "Kosten \u2014 Financieel", "pl_financial", "Financiele lasten", "Kosten \u2014 Financieel"},
      {"40000", P, "Inkoop", "pl_cost_of_sales", "Kostprijs van de omzet", "Inkoop"},
      {"7000", P, "", "pl_cost_of_sales", "Kostprijs van de omzet", "7"},
      {"84000", P, "Opbrengsten financieel", "pl_financial", "Financiele baten", "Opbrengsten financieel"},
      {"8000", P, "", "pl_revenue", "Netto-omzet", "8"},
      {"9999", P, "", "pl_expenses", "Algemene kosten", "99"},
      {"A100", P, "Kosten \u2014 Voertuig", "pl_expenses", "Vervoerskosten", "Kosten \u2014 Voertuig"},
      // No place: a number of the other type's range, a category of the other type, no type.
      {"8100", B, "", std::nullopt, "", ""},
      {"4400", B, "", std::nullopt, "", ""},
      {"A100", B, "Kosten \u2014 Voertuig", std::nullopt, "", ""},
      {"A100", P, "Diversen", std::nullopt, "", ""},
      {"8000", std::nullopt, "", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    const auto place = chart_place(c.id, c.type, c.category);
    const std::string shown = fmt::format("{} {}", c.id, c.category);
    if (!c.root) {
      EXPECT_FALSE(place) << shown;
      continue;
    }
    ASSERT_TRUE(place) << shown;
    EXPECT_EQ(place->root, *c.root) << shown;
    ASSERT_FALSE(place->labels.empty()) << shown;
    EXPECT_EQ(place->labels.front(), c.first_label) << shown;
    EXPECT_EQ(place->matched, c.matched) << shown;
  }
}

TEST(ChartPlaceTest, AnAccountFitsOnlyTheRootsOfItsType) {
  for (std::string_view root : {"balance_assets", "balance_liabilities"}) {
    EXPECT_TRUE(root_fits_type(root, AccountType::Balance)) << root;
    EXPECT_FALSE(root_fits_type(root, AccountType::ProfitLoss)) << root;
  }
  for (std::string_view root : {"pl_revenue", "pl_cost_of_sales", "pl_expenses", "pl_financial", "pl_tax"}) {
    EXPECT_TRUE(root_fits_type(root, AccountType::ProfitLoss)) << root;
    EXPECT_FALSE(root_fits_type(root, AccountType::Balance)) << root;
  }
  EXPECT_TRUE(root_fits_type("balance_assets", std::nullopt));
  EXPECT_TRUE(root_fits_type("pl_tax", std::nullopt));
}

TEST(SectionLabelIndexTest, LabelsMeetWithoutRegardToCaseButNotTrimmed) {
  SectionLabelIndex index;
  const std::string_view labels[] = {"Voorraden", "voorraden", "LIQUIDE MIDDELEN", "financiele baten",
                                     "Financi\u00EBle lasten"};
  for (std::size_t i = 0; i < std::size(labels); ++i) index.add(labels[i], i);
  EXPECT_EQ(index.find("Voorraden"), 0u);
  const auto equal = index.find_all("VOORRADEN");
  EXPECT_EQ(std::vector<std::size_t>(equal.begin(), equal.end()), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(index.find("Liquide middelen"), 2u);
  EXPECT_EQ(index.find("Financiele baten"), 3u);
  EXPECT_EQ(index.find("Financiele lasten"), std::nullopt);  // the stored label has a diaeresis
  EXPECT_EQ(index.find("FINANCI\u00CBLE LASTEN"), 4u);
  EXPECT_EQ(index.find("Voorraden "), std::nullopt);
  EXPECT_TRUE(index.find_all("Kas").empty());
  EXPECT_TRUE(SectionLabelIndex().empty());
}

}  // namespace
}  // namespace mendavor::annual_report
