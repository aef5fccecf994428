// The arithmetic of the budgets: the copy's scaled amounts, the sign of an actual line, and the
// variance built from its three reads.
#include <gtest/gtest.h>

#include "budgets/budget_copy.h"
#include "budgets/budget_variance.h"

namespace mendavor::budgets {
namespace {

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

TEST(ScaledBudgetAmount, RoundsHalfToEvenOnlyPastTwoPlacesAndZeroIsPlain) {
  struct Case {
    std::string_view amount;
    std::string_view factor;
    std::string_view expected;
  };
  const Case cases[] = {
      {"200", "1.05", "210.00"}, {"100.00", "1.05", "105.00"}, {"12.345", "1", "12.34"},   {"12.355", "1", "12.36"},
      {"1.125", "1", "1.12"},    {"1.135", "1", "1.14"},       {"-12.345", "1", "-12.34"}, {"200", "1", "200"},
      {"100.5", "1", "100.5"},   {"12.50", "1", "12.50"},      {"200", "0.00", "0"},       {"0.00", "1.05", "0"},
      {"0.001", "1", "0.00"},    {"33.33", "0.333", "11.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.amount, c.factor));
    auto scaled = scaled_budget_amount(dec(c.amount), dec(c.factor));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->to_string(), c.expected);
  }
  EXPECT_EQ(scaled_budget_amount(dec("79228162514264337593543950335"), dec("2")), std::nullopt);
}

TEST(SignedLineAmount, RevenueAccountsCountCreditsAndOthersDebits) {
  struct Case {
    std::string_view account;
    std::string_view side;
    std::string_view amount;
    std::string_view expected;
  };
  const Case cases[] = {
      {"8000", "Credit", "100.00", "100.00"},
      {"8000", "Debit", "30.00", "-30.00"},
      {"4000", "Debit", "100.00", "100.00"},
      {"4000", "Credit", " 5.5 ", "-5.5"},
      {"80", "Credit", "1", "1"},
      {"1800", "Credit", "1", "-1"},
      {"", "Debit", "2", "2"},
      {"4000", "debit", "7", "0"},
      {"4000", "Debit", "abc", "0"},
      {"4000", "Debit", "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.account, c.side, c.amount));
    EXPECT_EQ(signed_line_amount(c.account, c.side, c.amount).to_string(), c.expected);
  }
}

std::string months_text(const AccountVariance& account) {
  std::string text;
  for (const MonthVariance& m : account.months) text += fmt::format("{}/{}/{} ", m.budget, m.actual, m.variance);
  return text;
}

TEST(BuildBudgetVariance, SlotsTotalsOrderAndDescriptions) {
  const BudgetAmountRow budgets[] = {
      {"2", 1, "500.00"}, {"2", 12, "1.5"}, {"1000", 3, "abc"}, {"10", 13, "9"}, {"10", 2, " 4"},
  };
  const ActualLineRow lines[] = {
      {"8000", 3, "Credit", "100.00"}, {"8000", 3, "Debit", "30.00"}, {"8000", 0, "Credit", "1"},
      {"2", 1, "Debit", "20"},         {"2", 13, "Debit", "1"},
  };
  const std::unordered_map<std::string, std::string> descriptions{{"2", "Kas"}, {"8000", "Omzet"}};
  auto variance = build_budget_variance(2024, budgets, lines, descriptions);
  ASSERT_TRUE(variance) << variance.error().message();
  EXPECT_EQ(variance->year, 2024);
  ASSERT_EQ(variance->items.size(), 4u);

  // Byte order of the account numbers; month 13 and period 0/13 leave no figure but the account stays.
  EXPECT_EQ(variance->items[0].account_id, "10");
  EXPECT_EQ(variance->items[1].account_id, "1000");
  EXPECT_EQ(variance->items[2].account_id, "2");
  EXPECT_EQ(variance->items[3].account_id, "8000");

  // An untrimmed " 4" and "abc" are no decimals: zero, and no description without a ledger row.
  std::string nothing;
  for (int m = 0; m < 12; ++m) nothing += "0/0/0 ";
  EXPECT_EQ(months_text(variance->items[0]), nothing);
  EXPECT_EQ(variance->items[1].description, "");

  const AccountVariance& cash = variance->items[2];
  EXPECT_EQ(cash.description, "Kas");
  EXPECT_EQ(months_text(cash),
            "500.00/20/480.00 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 1.5/0/1.5 ");
  EXPECT_EQ(cash.budget_total.to_string(), "501.50");
  EXPECT_EQ(cash.actual_total.to_string(), "20");
  EXPECT_EQ(cash.variance_total.to_string(), "481.50");

  const AccountVariance& revenue = variance->items[3];
  EXPECT_EQ(revenue.months[2].actual.to_string(), "70.00");
  EXPECT_EQ(revenue.months[2].variance.to_string(), "-70.00");
  EXPECT_EQ(revenue.actual_total.to_string(), "70.00");
  EXPECT_EQ(revenue.budget_total.to_string(), "0");
}

TEST(BuildBudgetVariance, SumsBeyondTheDecimalRangeAreRefused) {
  const BudgetAmountRow budgets[] = {{"4000", 1, "79228162514264337593543950335"},
                                     {"4000", 2, "79228162514264337593543950335"}};
  auto variance = build_budget_variance(2024, budgets, {}, {});
  ASSERT_FALSE(variance);
  EXPECT_EQ(variance.error().message(),
            "Validation error: the budget figures of account 4000 are beyond the decimal range");
}

}  // namespace
}  // namespace mendavor::budgets
