// The proposal tables: RGS prefixes, description keywords, account-number classes, and the
// case-blind section lookup with its two rules for equal labels.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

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

TEST(AccountClassTest, TheFirstDigitGivesTheLabel) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"0100", "Materiele vaste activa"},
      {"1", "Vlottende activa"},
      {"2000", "Kortlopende schulden"},
      {"3000", "Voorraden"},
      {"4100", "Overige bedrijfskosten"},
      {"5000", "Lonen en salarissen"},
      {"6999", "Overige bedrijfskosten"},
      {"7000", "Prive-mutaties"},
      {"8000", "Netto-omzet"},
      {"9", "Eigen vermogen"},
      {"A100", std::nullopt},
      {" 8000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(account_class_label(id), label) << id;
}

TEST(SectionLabelIndexTest, LabelsMeetWithoutRegardToCaseButNotTrimmed) {
  SectionLabelIndex first(SectionLabelIndex::OnEqualLabels::KeepFirst);
  SectionLabelIndex last(SectionLabelIndex::OnEqualLabels::KeepLast);
  const std::string_view labels[] = {"Voorraden", "voorraden", "LIQUIDE MIDDELEN", "financiele baten",
                                     "Financi\u00EBle lasten"};
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    first.add(labels[i], i);
    last.add(labels[i], i);
  }
  EXPECT_EQ(first.find("Voorraden"), 0u);
  EXPECT_EQ(last.find("Voorraden"), 1u);
  EXPECT_EQ(first.find("Liquide middelen"), 2u);
  EXPECT_EQ(first.find("Financiele baten"), 3u);
  EXPECT_EQ(first.find("Financiele lasten"), std::nullopt);  // the stored label has a diaeresis
  EXPECT_EQ(first.find("FINANCI\u00CBLE LASTEN"), 4u);
  EXPECT_EQ(first.find("Voorraden "), std::nullopt);
  EXPECT_TRUE(SectionLabelIndex(SectionLabelIndex::OnEqualLabels::KeepFirst).empty());
}

}  // namespace
}  // namespace mendavor::annual_report
