// The parent check of the section tree and the decimal check of the report's amount fields.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "annual_report/decimal_field.h"
#include "annual_report/sections.h"

namespace mendavor::annual_report {
namespace {

constexpr std::string_view kParentRefusal =
    "(must be one of: balance_assets, balance_liabilities, pl_revenue, pl_cost_of_sales, pl_expenses, "
    "pl_financial, pl_tax)";

TEST(SectionParentTest, OnlyTheSevenRootKeysAsWrittenPass) {
  for (std::string_view key : ROOT_KEYS) EXPECT_TRUE(validate_section_parent(key)) << key;
  // Compared byte for byte: no case folding, no trimming, no prefixes.
  for (std::string_view parent : {"x", "Balance_Assets", "pl_tax ", " pl_tax", "", "balance", "pl_taxes"}) {
    auto refused = validate_section_parent(parent);
    ASSERT_FALSE(refused) << parent;
    EXPECT_EQ(refused.error().kind(), DomainError::Kind::Validation);
    EXPECT_EQ(refused.error().text(), "Invalid parent '" + std::string(parent) + "' " + std::string(kParentRefusal));
  }
}

TEST(DecimalFieldTest, PlainDecimalsPassAndAnythingElseNamesTheFieldAndTheText) {
  for (std::string_view text : {"100", "-0.5", "12.50", "0", ".5"}) {
    EXPECT_TRUE(parse_decimal_field(text, "share_pct")) << text;
  }
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"12,50", "Invalid decimal for 'purchase_price': 12,50"},
      {"", "Invalid decimal for 'purchase_price': "},
      {"abc", "Invalid decimal for 'purchase_price': abc"},
      {"1.2.3", "Invalid decimal for 'purchase_price': 1.2.3"},
      {"-", "Invalid decimal for 'purchase_price': -"},
  };
  for (const auto& [text, message] : refusals) {
    auto refused = parse_decimal_field(text, "purchase_price");
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().kind(), DomainError::Kind::Validation);
    EXPECT_EQ(refused.error().text(), message);
  }
}

}  // namespace
}  // namespace mendavor::annual_report
