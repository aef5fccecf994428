// The anomaly list as shown: the amounts' texts and the account labels.
#include <gtest/gtest.h>

#include "bookings/anomaly_view.h"

namespace mendavor::bookings {
namespace {

TEST(AnomalyView, AmountsAreCutToTwoDecimalsAndLabelsNameTheAccount) {
  const std::pair<std::string_view, std::string_view> amounts[] = {
      {"5", "5.00"},       {"12.345", "12.34"}, {"0.004", "0.00"},
      {"-14.652", "0.00"}, {"44.652", "44.65"}, {"79228162514264337593543950335", "79228162514264337593543950335.00"}};
  for (const auto& [amount, text] : amounts) EXPECT_EQ(anomaly_amount_text(*Decimal::parse(amount)), text);

  const std::unordered_map<std::string, std::string> descriptions = {{"1510", "Af te dragen btw"}, {"1520", ""}};
  EXPECT_EQ(account_labels({"1510", "1520", "1530"}, descriptions),
            (std::vector<std::string>{"1510 \u2014 Af te dragen btw", "1520", "1530"}));
}

}  // namespace
}  // namespace mendavor::bookings
