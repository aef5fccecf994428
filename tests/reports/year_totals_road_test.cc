// The year figures from the books' period totals against the same figures folded from the lines:
// equal to the byte for every cut of the days, with bookings dated outside their period, amounts
// of every number of places, base amounts, held bookings and amounts the totals do not add; and
// the totals really read where they stand (a total changed behind the triggers' back shows).
#include "reports/year_totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annual_report/account_balances.h"
#include "support/books.h"
#include "support/migrated_database.h"

namespace mendavor::reports {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

Date day(int year, unsigned month, unsigned d) {
  return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{d}};
}

// Every account's figures of both years, by account id.
std::string figures_text(const YearTotals& totals) {
  std::vector<std::string_view> ids = totals.account_ids();
  std::sort(ids.begin(), ids.end());
  std::string text;
  for (std::string_view id : ids) {
    for (std::size_t year = 0; year < 2; ++year) {
      const AccountFigures& f = totals.of(id, year);
      text += fmt::format("{}[{}] {}/{}/{}; ", id, year, f.debit, f.credit, f.balance);
    }
  }
  return text;
}

class YearTotalsRoadTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    Books& books = books_.emplace(pool(), "acme");
    books.account("1000").account("1300").account("8000", "ProfitLoss").account("4000", "ProfitLoss");
    // Period 1: in January, amounts of 0, 1 and 2 places and a base amount.
    books.book(2024, {{"1000", "121", "Debit"}, {"8000", "100.5", "Credit"}, {"1300", "20.50", "Credit"}},
               {.period = 1, .date = "2024-01-10"});
    books.book(2024, {{"1300", "10.00", "Debit", std::nullopt, "9.99"}, {"1000", "9.99", "Credit"}},
               {.period = 1, .date = "2024-01-31"});
    // Period 2: bookings on the 5th and the 25th only.
    books.book(2024, {{"4000", "-0.00", "Debit"}, {"1000", "007", "Credit"}, {"4000", "7", "Debit"}},
               {.period = 2, .date = "2024-02-05"});
    books.book(2024, {{"4000", "33.3", "Debit"}, {"1000", "33.30", "Credit"}}, {.period = 2, .date = "2024-02-25"});
    // Period 3 holds a booking dated in April; period 0 an opening dated the day before the year.
    books.book(2024, {{"1000", "50", "Debit"}, {"8000", "50", "Credit"}}, {.period = 3, .date = "2024-03-20"});
    books.book(2024, {{"1000", "70", "Debit"}, {"8000", "70", "Credit"}}, {.period = 3, .date = "2024-04-02"});
    books.book(2024, {{"1000", "1000.00", "Debit"}, {"1300", "1000.00", "Credit"}},
               {.period = 0, .journal = "OPEN", .date = "2023-12-31"});
    // A held booking, and the year before.
    books.book(2024, {{"1000", "5", "Debit"}, {"8000", "5", "Credit"}},
               {.period = 4, .posted = false, .date = "2024-04-10"});
    books.book(2023, {{"1000", "300.25", "Debit"}, {"8000", "300.25", "Credit"}}, {.period = 6});
  }

  void expect_roads_agree(std::string_view what) {
    const DayWindow windows[] = {
        {},
        {std::nullopt, day(2024, 3, 31)},
        {std::nullopt, day(2024, 2, 15)},
        {std::nullopt, day(2024, 4, 1)},
        {day(2024, 1, 1), std::nullopt},
        {day(2024, 2, 10), day(2024, 2, 20)},
        {day(2024, 2, 1), day(2024, 3, 31)},
        {day(2024, 4, 1), day(2024, 6, 30)},
        {day(2023, 12, 31), day(2024, 1, 10)},
    };
    for (const DayWindow& days : windows) {
      SCOPED_TRACE(fmt::format("{}: {}..{}", what, days.first ? format_date(*days.first) : "",
                               days.last ? format_date(*days.last) : ""));
      auto from_totals = load_year_totals(pool(), "acme", 2024, days);
      auto from_lines = load_year_totals_from_lines(pool(), "acme", 2024, 2024, days);
      ASSERT_TRUE(from_totals && from_lines);
      EXPECT_EQ(figures_text(*from_totals), figures_text(*from_lines));
    }
    auto two_years = load_year_totals(pool(), "acme", 2023, 2024);
    auto two_years_lines = load_year_totals_from_lines(pool(), "acme", 2023, 2024);
    ASSERT_TRUE(two_years && two_years_lines);
    EXPECT_EQ(figures_text(*two_years), figures_text(*two_years_lines));

    const std::int32_t years[] = {2023, 2024};
    auto balances = annual_report::sum_account_balances_by_year(pool(), "acme", years, std::nullopt);
    auto balances_lines = annual_report::sum_account_balances_by_year_from_lines(pool(), "acme", years, std::nullopt);
    ASSERT_TRUE(balances && balances_lines);
    EXPECT_EQ(balances_text(*balances), balances_text(*balances_lines));
  }

  std::optional<Books> books_;

  static std::string balances_text(const annual_report::BalanceMapByYear& balances) {
    std::vector<std::string> rows;
    for (const auto& [account, years] : balances) {
      for (const auto& [year, balance] : years) rows.push_back(fmt::format("{}[{}] {}", account, year, balance));
    }
    std::sort(rows.begin(), rows.end());
    return fmt::format("{}", fmt::join(rows, "; "));
  }
};

TEST_F(YearTotalsRoadTest, TheTotalsGiveWhatTheLinesGiveForEveryCutOfTheDays) {
  expect_roads_agree("summed amounts");
  // An amount the totals do not add sends the reader to the lines, with the same answer.
  books_->book(2024, {{"1000", "1.234", "Debit"}, {"8000", "1.234", "Credit"}}, {.period = 5, .date = "2024-05-05"});
  expect_roads_agree("an unsummed amount");
}

TEST_F(YearTotalsRoadTest, WholePeriodsAreReadFromTheTotalsAndCutOnesFromTheLines) {
  // A total changed behind the triggers' back: every answer that takes period 1 whole shows it,
  // an answer that cuts period 1 reads its lines and does not.
  ASSERT_TRUE(pool().execute(
      "UPDATE period_account_totals SET cents = cents + 100 WHERE company_id = 'acme' AND fiscal_year = 2024 "
      "AND period_number = 1 AND account_id = '8000'"));
  auto whole = load_year_totals(pool(), "acme", 2024);
  auto cut_before_january_ends = load_year_totals(pool(), "acme", 2024, {std::nullopt, day(2024, 1, 20)});
  auto cut_after_january = load_year_totals(pool(), "acme", 2024, {std::nullopt, day(2024, 2, 15)});
  ASSERT_TRUE(whole && cut_before_january_ends && cut_after_january);
  EXPECT_EQ(whole->of("8000").credit.to_string(), "221.5");  // 100.5 + 50 + 70, and the 1.00 added
  EXPECT_EQ(cut_after_january->of("8000").credit.to_string(), "101.5");
  EXPECT_EQ(cut_before_january_ends->of("8000").credit.to_string(), "100.5");
}

}  // namespace
}  // namespace mendavor::reports
