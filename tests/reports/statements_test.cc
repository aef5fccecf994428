// The trial balance, balance sheet and profit and loss on a real database: what counts in a year,
// where each account is placed, and the label dates.
#include "reports/statements.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "support/books.h"
#include "support/migrated_database.h"
#include "support/scoped_time_zone.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::Books;

class StatementsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  ReportRequest request(std::int32_t year = 2024) const { return ReportRequest{"acme", year, {}, {}, {}}; }

  template <class Line>
  static const Line* find(const std::vector<Line>& lines, std::string_view account) {
    for (const Line& line : lines) {
      if (line.account_id == account) return &line;
    }
    return nullptr;
  }
};

TEST_F(StatementsTest, EachAccountIsPlacedByTheSideOfItsBalance) {
  struct Case {
    std::string account;
    std::string_view type;
    std::vector<mendavor::testing::BookLine> lines;
    std::string_view tb;  // "debit/credit/balance", or "" when not on the trial balance
    std::string_view bs;  // "asset 100", "liability 100" or ""
    std::string_view pl;  // "revenue 500", "expense 200" or ""
  };
  const Case cases[] = {
      {"1000", "Balance", {{"1000", "100", "Debit"}}, "100/0/100", "asset 100", ""},
      {"1100", "Balance", {{"1100", "100", "Credit"}}, "0/100/-100", "liability 100", ""},
      {"1200", "Balance", {{"1200", "100.00", "Debit"}, {"1200", "100", "Credit"}}, "100.00/100/0.00", "", ""},
      {"8000", "ProfitLoss", {{"8000", "500", "Credit"}}, "0/500/-500", "", "revenue 500"},
      {"4000",
       "ProfitLoss",
       {{"4000", "150.50", "Debit"}, {"4000", "49.5", "Debit"}},
       "200.00/0/200.00",
       "",
       "expense 200.00"},
      {"4100", "ProfitLoss", {{"4100", "50", "Debit"}, {"4100", "50", "Credit"}}, "50/50/0", "", ""},
      {"9000", "ProfitLoss", {}, "", "", ""},
  };
  Books books(pool(), "acme");
  for (const Case& c : cases) {
    books.account(c.account, c.type);
    if (!c.lines.empty()) books.book(2024, c.lines);
  }
  auto tb = build_trial_balance(pool(), request());
  auto bs = build_balance_sheet(pool(), request());
  auto pl = build_profit_loss(pool(), request());
  ASSERT_TRUE(tb && bs && pl);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const TrialBalanceLine* line = find(tb->lines, c.account);
    EXPECT_EQ(line ? fmt::format("{}/{}/{}", line->debit, line->credit, line->balance) : "", c.tb);
    const BalanceSheetLine* asset = find(bs->assets, c.account);
    const BalanceSheetLine* liability = find(bs->liabilities, c.account);
    EXPECT_EQ(asset       ? fmt::format("asset {}", asset->amount)
              : liability ? fmt::format("liability {}", liability->amount)
                          : "",
              c.bs);
    const ProfitLossLine* revenue = find(pl->revenue, c.account);
    const ProfitLossLine* expense = find(pl->expenses, c.account);
    EXPECT_EQ(revenue   ? fmt::format("revenue {}", revenue->amount)
              : expense ? fmt::format("expense {}", expense->amount)
                        : "",
              c.pl);
  }
  // Totals add the placed amounts; lines come in account id order.
  EXPECT_EQ(tb->lines.front().account_id, "1000");
  EXPECT_EQ(fmt::format("{} {}", tb->total_debit, tb->total_credit), "450.00 750");
  EXPECT_EQ(fmt::format("{} {}", bs->total_assets, bs->total_liabilities), "100 100");
  EXPECT_EQ(fmt::format("{} {} {}", pl->total_revenue, pl->total_expenses, pl->net_result), "500 200.00 300.00");
}

TEST_F(StatementsTest, OnlyThePostedLinesOfTheYearCountWithTheirBaseAmount) {
  Books books(pool(), "acme");
  books.account("1000").account("8000", "ProfitLoss");
  books.book(2024, {{"1000", "10", "Debit"}, {"8000", "10", "Credit"}}, {.period = 0});  // opening period
  books.book(2024, {{"1000", "200", "Debit", std::nullopt, "180.25"}}, {.period = 13});
  books.book(2024, {{"1000", "abc", "Debit"}});  // no decimal: counts as zero
  books.book(2024, {{"1000", "999", "Debit"}}, {.posted = false});
  books.book(2023, {{"1000", "7", "Debit"}});
  Books(pool(), "beta").account("1000").book(2024, {{"1000", "5", "Debit"}});

  auto tb = build_trial_balance(pool(), request());
  ASSERT_TRUE(tb);
  ASSERT_EQ(tb->lines.size(), 2u);
  EXPECT_EQ(tb->lines[0].debit.to_string(), "190.25");
  EXPECT_EQ(tb->lines[1].credit.to_string(), "10");
  // An account whose only line does not parse is not on the trial balance.
  Books(pool(), "gamma").account("1000").book(2024, {{"1000", "12,50", "Debit"}});
  EXPECT_TRUE(build_trial_balance(pool(), ReportRequest{"gamma", 2024, {}, {}, {}})->lines.empty());
}

TEST_F(StatementsTest, DatesLabelTheAnswerButNeverLimitTheFigures) {
  mendavor::testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock::set_for_testing(*clock::parse_rfc3339("2026-05-03T22:30:00+00:00"));  // 4 May in Amsterdam
  Books books(pool(), "acme");
  books.account("8000", "ProfitLoss", "Omzet");
  books.book(2024, {{"8000", "100", "Credit"}}, {.period = 11});

  ReportRequest labelled = request();
  labelled.date = "2024-06-30";
  labelled.from = "2024-01-01";
  labelled.to = "2024-06-30";
  auto tb = build_trial_balance(pool(), labelled);
  auto pl = build_profit_loss(pool(), labelled);
  ASSERT_TRUE(tb && pl);
  EXPECT_EQ(format_date(tb->date), "2024-06-30");
  EXPECT_EQ(format_date(pl->from_date) + " " + format_date(pl->to_date), "2024-01-01 2024-06-30");
  EXPECT_EQ(pl->total_revenue.to_string(), "100");  // November still counts
  EXPECT_EQ(pl->revenue.at(0).category, "Omzet");

  ReportRequest invalid = request();
  invalid.date = "2024-02-30";
  invalid.from = "gisteren";
  EXPECT_EQ(format_date(build_balance_sheet(pool(), invalid)->date), "2026-05-04");  // today, local
  auto defaulted = build_profit_loss(pool(), invalid);
  EXPECT_EQ(format_date(defaulted->from_date) + " " + format_date(defaulted->to_date), "2024-01-01 2024-12-31");
}

TEST_F(StatementsTest, AYearBeyondTheCalendarFailsOnlyTheProfitAndLoss) {
  Books(pool(), "acme").account("1000");
  EXPECT_TRUE(build_trial_balance(pool(), request(300000))->lines.empty());
  EXPECT_TRUE(build_balance_sheet(pool(), request(300000))->assets.empty());
  auto pl = build_profit_loss(pool(), request(300000));
  ASSERT_FALSE(pl);
  EXPECT_EQ(pl.error().text(), "error.invalid_date|year=300000&month=1&day=1");
  // A valid `from` moves the failure to the default `to`.
  ReportRequest from_given = request(300000);
  from_given.from = "2024-01-01";
  EXPECT_EQ(build_profit_loss(pool(), from_given).error().text(), "error.invalid_date|year=300000&month=12&day=31");
}

}  // namespace
}  // namespace mendavor::reports
