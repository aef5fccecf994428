// The recurrence rule of recurring templates: weeks, months to a chosen or kept day, the short
// months, the year's turn and the end of the calendar.
#include <gtest/gtest.h>

#include "templates/recurrence.h"

namespace mendavor::templates {
namespace {

Date day(std::string_view text) {
  auto date = parse_date(text);
  EXPECT_TRUE(date) << text;
  return date.value_or(Date{});
}

TEST(NextRecurrenceDate, FollowsTheIntervalToTheWantedDayOfTheTargetMonth) {
  struct Case {
    std::string_view base;
    std::string_view interval;
    std::optional<std::int32_t> recurring_day;
    std::string_view next;
  };
  const Case cases[] = {
      {"2024-03-10", "weekly", 1, "2024-03-17"},  // the day plays no part
      {"2024-12-28", "weekly", std::nullopt, "2025-01-04"},
      {"2024-01-31", "monthly", std::nullopt, "2024-02-29"},
      {"2024-02-29", "monthly", std::nullopt, "2024-03-29"},  // the shortened day is kept
      {"2024-01-31", "monthly", 31, "2024-02-29"},
      {"2024-02-29", "monthly", 31, "2024-03-31"},  // a chosen day comes back
      {"2024-03-31", "monthly", 31, "2024-04-30"},
      {"2023-01-31", "monthly", std::nullopt, "2023-02-28"},
      {"2024-11-15", "quarterly", 1, "2025-02-01"},
      {"2024-12-05", "monthly", std::nullopt, "2025-01-05"},
      {"2024-02-29", "yearly", std::nullopt, "2025-02-28"},
      {"2024-05-20", "Weekly", std::nullopt, "2024-06-20"},  // only the exact text is weekly
      {"2024-05-20", "", std::nullopt, "2024-06-20"},
      {"2024-05-20", "fortnightly", std::nullopt, "2024-06-20"},
      {"2024-05-20", "monthly", 0, "2024-06-01"},
      {"2024-05-20", "monthly", -5, "2024-06-01"},
      {"2024-05-20", "monthly", 45, "2024-06-30"},
      {"2024-05-20", "monthly", INT32_MIN, "2024-06-01"},
      {"+32767-09-20", "quarterly", std::nullopt, "+32767-12-20"},
  };
  for (const Case& c : cases) {
    auto next = next_recurrence_date(day(c.base), c.interval, c.recurring_day);
    ASSERT_TRUE(next) << c.base << " " << c.interval;
    EXPECT_EQ(format_date(*next), c.next) << c.base << " " << c.interval;
  }
}

TEST(NextRecurrenceDate, TheEndOfTheCalendarFallsBackToThirtyDaysThenToNothing) {
  // No month follows December 32767: thirty days on, while the calendar still holds them.
  auto next = next_recurrence_date(day("+32767-11-20"), "yearly", std::nullopt);
  ASSERT_TRUE(next);
  EXPECT_EQ(format_date(*next), "+32767-12-20");
  EXPECT_FALSE(next_recurrence_date(day("+32767-12-20"), "yearly", std::nullopt));
  EXPECT_FALSE(next_recurrence_date(day("+32767-12-30"), "weekly", std::nullopt));
}

}  // namespace
}  // namespace mendavor::templates
