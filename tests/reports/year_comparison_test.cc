// The year comparison: the percentage text, and the lines and totals on a real database.
#include "reports/year_comparison.h"

#include <gtest/gtest.h>

#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::Books;

TEST(PercentageChangeText, IsCutToOneDigitNeverRounded) {
  struct Case {
    std::string_view before;
    std::string_view after;
    std::string_view text;
  };
  const Case cases[] = {
      {"100", "112.36", "12.3"},         // 12.36
      {"100", "92.01", "-7.9"},          // -7.99
      {"100", "150", "50.0"},            // a whole number gains a digit
      {"100", "99.96", "-0.0"},          // -0.04 keeps its sign
      {"300", "302", "0.6"},             // two thirds of a percent
      {"-1000.00", "-1200.00", "20.0"},  // a growing credit balance is a rise
      {"-1000", "-800", "-20.0"},
      {"1000", "0", "-100.0"},
      {"0", "500", "0.0"},  // nothing to compare with: no division
      {"0.00", "0", "0.0"},
      {"250.00", "250.00", "0.0"},
      {"3", "4", "33.3"},  // 33.333... to 28 digits, then cut
  };
  for (const Case& c : cases) {
    auto text = percentage_change_text(*Decimal::parse(c.before), *Decimal::parse(c.after));
    ASSERT_TRUE(text) << c.before << " -> " << c.after;
    EXPECT_EQ(*text, c.text) << c.before << " -> " << c.after;
  }
}

class YearComparisonTest : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(YearComparisonTest, SetsTheYearsSideBySideAccountByAccount) {
  Books books(pool(), "acme");
  books.account("1000").account("200").account("8000", "ProfitLoss").account("9999");
  books.book(2023, {{"8000", "1000.00", "Credit"}, {"1000", "1000.00", "Debit"}});
  books.book(2024, {{"8000", "1200.00", "Credit"}, {"200", "1200.00", "Debit"}});
  books.book(2025, {{"9999", "1", "Debit"}});  // neither year

  auto report = year_comparison(pool(), "acme", 2023, 2024);
  ASSERT_TRUE(report) << report.error().message();
  ASSERT_EQ(report->lines.size(), 3u);
  std::vector<std::string> lines;
  for (const ComparisonLine& l : report->lines) {
    lines.push_back(fmt::format("{} {}/{}/{} {}/{}/{} {} {}", l.account_id, l.year1_debit, l.year1_credit,
                                l.year1_balance, l.year2_debit, l.year2_credit, l.year2_balance, l.difference,
                                l.percentage_change));
  }
  // Account ids in text order: 1000 before 200.
  EXPECT_EQ(lines, (std::vector<std::string>{"1000 1000.00/0/1000.00 0/0/0 -1000.00 -100.0",
                                             "200 0/0/0 1200.00/0/1200.00 1200.00 0.0",
                                             "8000 0/1000.00/-1000.00 0/1200.00/-1200.00 -200.00 20.0"}));
  const ComparisonTotals& t = report->totals;
  EXPECT_EQ(fmt::format("{} {} {} {}", t.year1_debit, t.year1_credit, t.year2_debit, t.year2_credit),
            "1000.00 1000.00 1200.00 1200.00");

  // The same year twice: identical columns and no change.
  auto same = year_comparison(pool(), "acme", 2024, 2024);
  ASSERT_TRUE(same);
  for (const ComparisonLine& l : same->lines) {
    EXPECT_EQ(l.year1_balance, l.year2_balance);
    EXPECT_EQ(l.percentage_change, "0.0");
  }
  EXPECT_EQ(same->totals.year1_debit, same->totals.year2_debit);
  EXPECT_TRUE(year_comparison(pool(), "nobody", 2023, 2024)->lines.empty());
}

}  // namespace
}  // namespace mendavor::reports
