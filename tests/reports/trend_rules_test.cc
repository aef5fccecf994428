// The pure rules under the trend and cash reports: the aging buckets' edges, the forecast's week
// of a day, a template's cash effect from its stored lines, and the periods that have passed.
#include <gtest/gtest.h>

#include "reports/aging.h"
#include "reports/liquidity_forecast.h"
#include "reports/missing_bookings.h"

namespace mendavor::reports {
namespace {

TEST(AgingBuckets, EachAgeFallsInItsBucketAtTheEdges) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {-400, "bucket_0_30"}, {0, "bucket_0_30"},     {30, "bucket_0_30"},
      {31, "bucket_31_60"},  {60, "bucket_31_60"},   {61, "bucket_61_90"},
      {90, "bucket_61_90"},  {91, "bucket_90_plus"}, {5000, "bucket_90_plus"},
  };
  for (const auto& [age, name] : cases) {
    AgingBuckets buckets;
    const Decimal* chosen = &bucket_of(buckets, age);
    const std::pair<std::string_view, const Decimal*> named[] = {{"bucket_0_30", &buckets.bucket_0_30},
                                                                 {"bucket_31_60", &buckets.bucket_31_60},
                                                                 {"bucket_61_90", &buckets.bucket_61_90},
                                                                 {"bucket_90_plus", &buckets.bucket_90_plus}};
    for (const auto& [bucket, address] : named) EXPECT_EQ(address == chosen, bucket == name) << age << " " << bucket;
  }
}

TEST(ForecastWeekIndex, WholeWeeksFromTodayCappedAtTheLastWeek) {
  struct Case {
    std::int64_t days_ahead;
    std::uint32_t weeks;
    std::size_t index;
  };
  const Case cases[] = {{-10, 12, 0}, {0, 12, 0}, {6, 12, 0}, {7, 12, 1}, {30, 12, 4},
                        {60, 4, 3},   {28, 4, 3}, {27, 4, 3}, {20, 4, 2}, {INT64_MAX / 2, 52, 51}};
  for (const Case& c : cases) EXPECT_EQ(forecast_week_index(c.days_ahead, c.weeks), c.index) << c.days_ahead;
}

TEST(TemplateCashEffect, SumsTheCashLinesAndReadsNothingElse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"account_id":"1100","amount":"500.00","debit_credit":"Credit"},)"
       R"({"account_id":"4300","amount":"500.00","debit_credit":"Debit"}])",
       "-500.00"},
      {R"([{"account_id":"1000","amount":"10","debit_credit":"Debit"},{"account_id":"11","amount":"2.5"}])", "12.5"},
      {R"([{"account_id":"1000","amount":"10"},{"account_id":"1010","amount":"10","debit_credit":"Credit"}])", "0"},
      {R"([{"account_id":"1000","amount":10}])", "0"},      // a number is no amount
      {R"([{"account_id":"1000","amount":"tien"}])", "0"},  // nor is a word
      {R"([{"account_id":"1000","amount":" 5"}])", "0"},    // nor a padded text
      {R"([{"account_id":1000,"amount":"5"},{"account_id":"1","amount":"5"}])", "0"},
      {R"([{"account_id":"1200","amount":"5"},"x",7,null])", "0"},
      {R"([{"account_id":"1000","amount":"5","debit_credit":"credit"}])", "-5"},  // any other text subtracts
      {R"([{"account_id":"1000","amount":"5","debit_credit":false}])", "5"},      // no text side adds
      {R"({"account_id":"1000","amount":"5"})", "0"},
      {"geen json", "0"},
      {"", "0"},
  };
  for (const auto& [lines, effect] : cases) EXPECT_EQ(template_cash_effect(lines).to_string(), effect) << lines;
}

// Twelve months from `start_month` of `year`, as a company's periods of that fiscal year.
std::array<PeriodDays, 12> months_from(int year, unsigned start_month) {
  std::array<PeriodDays, 12> periods{};
  const Date first{std::chrono::year{year}, std::chrono::month{start_month}, std::chrono::day{1}};
  for (int p = 0; p < 12; ++p) {
    const Date start = add_months(first, p);
    periods[static_cast<std::size_t>(p)] = {
        start, last_day_of_month(static_cast<int>(start.year()), static_cast<unsigned>(start.month()))};
  }
  return periods;
}

TEST(LastPeriodInScope, PeriodsWhoseLastDayLiesBeforeToday) {
  const Date june{std::chrono::year{2025}, std::chrono::June, std::chrono::day{15}};
  const Date january{std::chrono::year{2025}, std::chrono::January, std::chrono::day{31}};
  EXPECT_EQ(last_period_in_scope(months_from(2024, 1), june), 12);
  EXPECT_EQ(last_period_in_scope(months_from(2025, 1), june), 5);
  EXPECT_EQ(last_period_in_scope(months_from(2025, 1), january), 0);
  EXPECT_EQ(last_period_in_scope(months_from(2026, 1), june), 0);
  // A year from April: 2024 runs to March 2025, so in June 2025 all of it has passed and only
  // April and May of 2025; in January 2025 April to December 2024.
  EXPECT_EQ(last_period_in_scope(months_from(2024, 4), june), 12);
  EXPECT_EQ(last_period_in_scope(months_from(2025, 4), june), 2);
  EXPECT_EQ(last_period_in_scope(months_from(2024, 4), january), 9);
}

}  // namespace
}  // namespace mendavor::reports
