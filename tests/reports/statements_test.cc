// The trial balance, balance sheet and profit and loss on a real database: what counts in a year,
// where each account is placed, and the days within the year that the figures cover.
#include "reports/statements.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::Books;

class StatementsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  // The whole calendar year `year`, or the days from..to of it.
  static ReportRequest request(std::int32_t year = 2024, std::optional<Date> from = std::nullopt,
                               std::optional<Date> to = std::nullopt) {
    const Date first{std::chrono::year{year}, std::chrono::January, std::chrono::day{1}};
    const Date last{std::chrono::year{year}, std::chrono::December, std::chrono::day{31}};
    return *statement_request("acme", year, first, last, {from, "from"}, {to, "to"});
  }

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

TEST_F(StatementsTest, TheAskedDaysCutTheFiguresAndAreNamedInTheAnswer) {
  Books books(pool(), "acme");
  books.account("1000").account("8000", "ProfitLoss", "Omzet");
  books.book(2024, {{"8000", "100", "Credit"}, {"1000", "100", "Debit"}}, {.date = "2024-03-31"});
  books.book(2024, {{"8000", "40", "Credit"}, {"1000", "40", "Debit"}}, {.date = "2024-04-01"});
  books.book(2024, {{"8000", "7", "Credit"}, {"1000", "7", "Debit"}}, {.date = "2024-11-15"});
  const auto day = [](const char* text) { return *parse_date(text); };

  // The second quarter holds only the booking of 1 April.
  auto quarter = build_profit_loss(pool(), request(2024, day("2024-04-01"), day("2024-06-30")));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->total_revenue.to_string(), "40");
  EXPECT_EQ(format_date(quarter->from_date) + " " + format_date(quarter->to_date), "2024-04-01 2024-06-30");
  EXPECT_EQ(quarter->fiscal_year, 2024);
  EXPECT_EQ(quarter->revenue.at(0).category, "Omzet");

  // A cut-off counts the year up to and including its day.
  auto tb = build_trial_balance(pool(), request(2024, std::nullopt, day("2024-04-01")));
  ASSERT_TRUE(tb);
  EXPECT_EQ(tb->total_debit.to_string(), "140");
  EXPECT_EQ(format_date(tb->date), "2024-04-01");
  EXPECT_EQ(format_date(tb->from) + " " + format_date(tb->to), "2024-01-01 2024-04-01");
  auto bs = build_balance_sheet(pool(), request(2024, std::nullopt, day("2024-03-30")));
  EXPECT_TRUE(bs->assets.empty());

  // Nothing asked: the whole year, up to its last day.
  auto year = build_balance_sheet(pool(), request());
  EXPECT_EQ(year->total_assets.to_string(), "147");
  EXPECT_EQ(format_date(year->date), "2024-12-31");
}

TEST_F(StatementsTest, AskedDaysOutsideTheYearOrInTheWrongOrderAreRefused) {
  const Date first{std::chrono::year{2024}, std::chrono::April, std::chrono::day{1}};
  const Date last{std::chrono::year{2025}, std::chrono::March, std::chrono::day{31}};
  const auto day = [](const char* text) { return std::optional<Date>(*parse_date(text)); };
  const struct {
    AskedDay from;
    AskedDay to;
    std::string error;
  } cases[] = {
      {{day("2024-03-31"), "from"},
       {std::nullopt, "to"},
       "error.query_value|field=from&value=2024-03-31&allowed=2024-04-01..2025-03-31"},
      {{std::nullopt, "from"},
       {day("2025-04-01"), "date"},
       "error.query_value|field=date&value=2025-04-01&allowed=2024-04-01..2025-03-31"},
      {{day("2024-06-01"), "from"},
       {day("2024-05-31"), "to"},
       "error.query_value|field=from&value=2024-06-01&allowed=..2024-05-31"},
  };
  for (const auto& c : cases) {
    auto request = statement_request("acme", 2024, first, last, c.from, c.to);
    ASSERT_FALSE(request) << c.error;
    EXPECT_EQ(request.error().text(), c.error);
  }
  // The year's own first and last day are inside it.
  EXPECT_TRUE(statement_request("acme", 2024, first, last, {first, "from"}, {last, "to"}));
}

}  // namespace
}  // namespace mendavor::reports
