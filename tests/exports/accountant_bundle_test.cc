// The texts of the accountant bundle: amounts with a decimal comma and the year placeholder.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "core/decimal.h"
#include "exports/accountant_bundle.h"

namespace mendavor::exports {
namespace {

TEST(ExportsAccountant, DecimalCommaCutsAfterTwoDecimals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1234.5", "1234,50"}, {"-12", "-12,00"}, {"0.129", "0,12"}, {"-0.004", "-0,00"},
      {"10.999", "10,99"},   {"0", "0,00"},     {"0.00", "0,00"},  {"-1234567.891", "-1234567,89"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_decimal_comma(*Decimal::parse(value)), text) << value;
  }
  EXPECT_EQ(replace_year_placeholder("{year}-x-{year}{year", 2024), "2024-x-2024{year");
}

}  // namespace
}  // namespace mendavor::exports
