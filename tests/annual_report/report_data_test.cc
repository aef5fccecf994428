// The data set's block rewrites (lines left out by rule, the result posted into equity), the
// balance check on shown totals, what its check against the books reports, the capital arithmetic
// and the fixed-asset movement schedule.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "annual_report/asset_movements.h"
#include "annual_report/report_data.h"

namespace mendavor::annual_report {
namespace {

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

AccountLine line(std::string_view id, std::string_view current, std::string_view previous = "0") {
  return AccountLine{.account_id = std::string(id),
                     .description = std::string(id),
                     .current = dec(current),
                     .previous = dec(previous)};
}

ReportSection section(std::string_view label, std::vector<AccountLine> lines, bool calculated = false) {
  ReportSection s{.label = std::string(label), .calculated = calculated, .accounts = std::move(lines)};
  for (const auto& l : s.accounts) {
    s.current_total += l.current;
    s.previous_total += l.previous;
  }
  return s;
}

// "label current previous" per section, then "total current previous", as the data set shows them.
std::vector<std::string> shown(const SectionBlock& block) {
  std::vector<std::string> out;
  for (const auto& s : block.sections) {
    out.push_back(fmt::format("{} {} {}{}", s.label, amount_text(s.current_total), amount_text(s.previous_total),
                              s.post_result_destination ? " posted" : ""));
  }
  out.push_back(fmt::format("total {} {}", amount_text(block.total_current), amount_text(block.total_previous)));
  return out;
}

TEST(AmountText, RoundsHalfToEvenOnlyBeyondTwoDecimals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"10.125", "10.12"}, {"10.135", "10.14"}, {"150.00", "150.00"}, {"12.5", "12.5"},
      {"0", "0"},          {"-0.001", "0.00"},  {"0.010", "0.01"},    {"-800.00", "-800.00"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(amount_text(dec(value)), text) << value;
}

TEST(StripResultAccounts, RetotalsFromTheShownLinesAndKeepsCalculatedSections) {
  SectionBlock block{.parent = "pl_expenses"};
  block.sections.push_back(
      section("Kosten", {line("4000", "0.005", "1"), line("99998", "500.00"), line("4100", "0.005")}));
  block.sections.push_back(section("Marge", {}, /*calculated=*/true));
  block.sections.back().current_total = dec("7");  // a calculated row keeps what it shows
  block.sections.push_back(section("Leeg", {line("99999", "3.00")}));
  ASSERT_TRUE(strip_result_accounts(block, [](const AccountLine& l) { return l.account_id.starts_with("999"); }));
  ASSERT_EQ(block.sections[0].accounts.size(), 2u);
  EXPECT_EQ(block.sections[0].accounts[1].account_id, "4100");
  EXPECT_TRUE(block.sections[2].accounts.empty());
  // 0.005 and 0.005 show as 0.00 each, so the section shows 0.00, not the unrounded 0.01.
  EXPECT_EQ(shown(block), (std::vector<std::string>{"Kosten 0.00 1", "Marge 7 0", "Leeg 0 0", "total 0.00 1"}));
}

TEST(PostResultToEquity, RaisesEveryEquitySectionAndRetotalsFromShownTotals) {
  EXPECT_TRUE(is_equity_label("Eigen vermogen"));
  EXPECT_TRUE(is_equity_label("EIGEN VERMOGEN"));
  for (std::string_view other : {"Eigen vermogen ", "Eigen vermögen", "Eigenvermogen", ""}) {
    EXPECT_FALSE(is_equity_label(other)) << other;
  }
  SectionBlock block{.parent = "balance_liabilities"};
  block.sections.push_back(section("Eigen vermogen", {line("0500", "1000.004", "10")}));
  block.sections.push_back(section("Schulden", {line("1600", "200.00")}));
  block.sections.push_back(section("EIGEN VERMOGEN", {}));
  block.sections.push_back(section("Eigen vermogen", {}, /*calculated=*/true));
  auto taken = post_result_to_equity(block, dec("45000.00"), dec("-3000.00"));
  ASSERT_TRUE(taken);
  EXPECT_TRUE(*taken);
  EXPECT_EQ(shown(block), (std::vector<std::string>{"Eigen vermogen 46000.00 -2990.00 posted", "Schulden 200.00 0",
                                                    "EIGEN VERMOGEN 45000.00 -3000.00 posted", "Eigen vermogen 0 0",
                                                    "total 91200.00 -5990.00"}));
  // Without an equity section nothing takes the result in, and the caller shows it apart.
  SectionBlock debts{.parent = "balance_liabilities"};
  debts.sections.push_back(section("Schulden", {line("1600", "200.00")}));
  EXPECT_EQ(post_result_to_equity(debts, dec("45000.00"), dec("0")), false);
  EXPECT_EQ(shown(debts), (std::vector<std::string>{"Schulden 200.00 0", "total 200.00 0"}));
}

TEST(CheckBalance, ComparesTheShownTotalsWithinOneCent) {
  struct Case {
    std::string_view assets, liabilities, result_apart, diff;
    bool balanced;
  };
  const Case cases[] = {
      {"1000.00", "999.99", "0", "0.01", false},
      {"1000.00", "1000.00", "0", "0.00", true},
      {"1000.004", "1000.00", "0", "0.00", true},  // the shown 1000.00 is compared
      {"999.99", "1000.00", "0", "-0.01", false},
      {"0", "0", "0", "0", true},
      // The year's result standing apart belongs to the liabilities side; a loss lowers it.
      {"1000.00", "600.00", "400.00", "0.00", true},
      {"1000.00", "1250.00", "-250.004", "0.00", true},
      {"1000.00", "600.00", "0", "400.00", false},
  };
  for (const Case& c : cases) {
    const SectionBlock assets{.total_current = dec(c.assets)};
    const SectionBlock liabilities{.total_current = dec(c.liabilities)};
    auto check = check_balance(assets, liabilities, YearPair{.current = dec(c.result_apart)});
    ASSERT_TRUE(check);
    EXPECT_EQ(amount_text(check->diff_current), c.diff) << c.assets;
    EXPECT_EQ(check->balanced_current, c.balanced) << c.assets;
    EXPECT_TRUE(check->balanced_previous);
  }
}

TEST(ReportChecks, OnlyAMissingStructureAnUnplacedAccountOrADifferenceOfACentNeedSaying) {
  EXPECT_TRUE(ReportChecks{}.clean());
  EXPECT_FALSE(ReportChecks{.structure_applied = false}.clean());
  EXPECT_FALSE(ReportChecks{.unplaced_accounts = {UnplacedAccount{.account_id = "46100"}}}.clean());
  struct Case {
    std::string_view result_previous, balance_current;
    bool differs;
  };
  const Case cases[] = {
      {"0", "0", false}, {"0.009", "-0.009", false}, {"-0.01", "0", true}, {"0", "0.01", true}, {"0", "-1435.00", true},
  };
  for (const Case& c : cases) {
    const ReportChecks checks{.result_difference = {.previous = dec(c.result_previous)},
                              .balance_difference = {.current = dec(c.balance_current)}};
    EXPECT_EQ(checks.has_differences(), c.differs) << c.result_previous << " " << c.balance_current;
    EXPECT_EQ(checks.clean(), !c.differs) << c.result_previous << " " << c.balance_current;
  }
}

TEST(SettleCapitalMutation, InterestShareAndClosingBalance) {
  struct Case {
    std::string_view share, rate, opening, withdrawals, result;
    std::optional<std::string_view> fixed_interest;
    std::string_view interest, share_of_result, closing;
  };
  const Case cases[] = {
      {"50.00", "4", "10000.00", "12000.00", "45000.00", std::nullopt, "400.00", "22500.00", "20900.00"},
      {"40.00", "4", "10000.00", "12000.00", "45000.00", "0", "0", "18000.00", "16000.00"},
      {"50", "0", "0", "0", "-3000.00", std::nullopt, "0", "-1500.00", "-1500.00"},
      {"50", "0", "0", "0", "24.69", std::nullopt, "0", "12.34", "12.34"},  // 12.345, ties to even
      {"100", "2.5", "1000.00", "0", "0", "12.345", "12.345", "0", "1012.345"},
  };
  for (const Case& c : cases) {
    CapitalMutation row{
        .share_pct = dec(c.share), .opening_balance = dec(c.opening), .withdrawals = dec(c.withdrawals)};
    std::optional<Decimal> fixed;
    if (c.fixed_interest) fixed = dec(*c.fixed_interest);
    ASSERT_TRUE(settle_capital_mutation(row, dec(c.rate), fixed, dec(c.result)));
    EXPECT_EQ(row.interest.to_string(), c.interest) << c.share << " " << c.result;
    EXPECT_EQ(row.share_of_result.to_string(), c.share_of_result) << c.share << " " << c.result;
    EXPECT_EQ(row.closing_balance.to_string(), c.closing) << c.share << " " << c.result;
  }
}

FixedAsset asset(std::string_view id, std::optional<std::string> category, std::string_view bought,
                 std::string_view price, std::optional<std::string> disposed = std::nullopt, std::int64_t years = 5,
                 std::string_view method = "linear") {
  return FixedAsset{.id = std::string(id),
                    .description = std::string(id),
                    .category = std::move(category),
                    .purchase_date = std::string(bought),
                    .purchase_price = std::string(price),
                    .depreciation_method = std::string(method),
                    .depreciation_years = years,
                    .disposed_date = std::move(disposed)};
}

// "name opening_cost opening_dep opening_book additions disposals dep closing_cost closing_dep
// closing_book pct"
std::string row_text(const AssetCategoryRow& r) {
  return fmt::format("{} {} {} {} {} {} {} {} {} {} {}", r.name, amount_text(r.opening_cost),
                     amount_text(r.opening_depreciation), amount_text(r.opening_book_value), amount_text(r.additions),
                     amount_text(r.disposals), amount_text(r.depreciation_this_year), amount_text(r.closing_cost),
                     amount_text(r.closing_depreciation), amount_text(r.closing_book_value), r.depreciation_pct);
}

TEST(FixedAssetMovements, TheMachineHeldAndDisposed) {
  const FixedAsset held[] = {asset("m", "Inventaris", "2022-07-01", "12000.00")};
  auto movements = build_fixed_asset_movements(held, 2024);
  ASSERT_TRUE(movements);
  ASSERT_EQ(movements->categories.size(), 1u);
  EXPECT_EQ(row_text(movements->categories[0]),
            "Inventaris 12000.00 -3600.00 8400.00 0 0 -2400.00 12000.00 -6000.00 6000.00 20");
  const auto& l = movements->assets.at(0);
  EXPECT_EQ(fmt::format("{} {} {} {}", amount_text(l.depreciation_this_year), amount_text(l.accumulated_depreciation),
                        amount_text(l.book_value_end_of_year), l.fully_depreciated),
            "2400.00 6000.00 6000.00 false");

  // Disposed of in March: the disposal at cost, the year's three months, and the depreciation
  // stays in the closing column.
  const FixedAsset disposed[] = {asset("m", "Inventaris", "2022-07-01", "12000.00", "2024-03-31")};
  movements = build_fixed_asset_movements(disposed, 2024);
  ASSERT_TRUE(movements);
  EXPECT_EQ(row_text(movements->categories.at(0)),
            "Inventaris 12000.00 -3600.00 8400.00 0 12000.00 -600.00 0 -4200.00 -4200.00 20");
}

TEST(FixedAssetMovements, CategoriesOrderPlacementAndBadData) {
  const FixedAsset assets[] = {
      asset("a1", std::nullopt, "2020-01-01", "100", std::nullopt, 4),
      asset("a2", std::nullopt, "2024-3-7", "nonsense", std::nullopt, 5),         // bought in the year; price 0
      asset("slash", "Inventaris", "2022/07/01", "999.00"),                       // no date: left out
      asset("old", "Inventaris", "2019-01-01", "500.00", "2021-06-30", 3),        // gone before the year
      asset("bad-disposal", "Inventaris", "2024-01-01", "300.00", "31-12-2024"),  // counts as held
      asset("none", "auto", "2023-01-01", "800.00", std::nullopt, 0, "none"),
  };
  auto movements = build_fixed_asset_movements(assets, 2024);
  ASSERT_TRUE(movements);
  std::vector<std::string> rows;
  for (const auto& r : movements->categories) rows.push_back(row_text(r));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      // terms 5 and 3 average 4: 25 %
                      "Inventaris 0 0 0 300.00 0 -60.00 300.00 -60.00 240.00 25",
                      // a1 was written off by the end of 2023; a2 cost nothing
                      "Overig 100 -100.00 0.00 0 0 0.00 100 -100.00 0.00 25",
                      "auto 800.00 0 800.00 0 0 0 800.00 0 800.00 0",
                  }));
  std::vector<std::string> ids;
  for (const auto& l : movements->assets) ids.push_back(l.asset_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "old", "bad-disposal", "none"}));
  EXPECT_EQ(movements->assets[1].purchase_price.to_string(), "0");
  EXPECT_EQ(movements->assets[3].disposed_date, "31-12-2024");
}

}  // namespace
}  // namespace mendavor::annual_report
