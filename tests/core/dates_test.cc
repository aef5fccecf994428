/*
 * Checks date parsing, calendar arithmetic and the clock's RFC 3339 text, largely by comparing
 * strings. Parsed dates go back out through format_date, so reading and printing are tested as a
 * pair, and a refused date is compared by its reason text. Two of the clock tests change what
 * other code would see, one the time zone and one the current time, so each keeps its change
 * within the test.
 */
#include "core/dates.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include "support/scoped_time_zone.h"

namespace mendavor {
namespace {

TEST(ParseDate, AcceptsAndRefusesWithFixedReasons) {
  struct Case {
    std::string_view text;
    std::string_view expected;  // the formatted date, or the reason text
  };
  const Case cases[] = {
      {"2024-03-05", "2024-03-05"},
      {"2024-3-5", "2024-03-05"},  // one-digit month and day are read
      {"2024-02-29", "2024-02-29"},
      {"", "premature end of input"},
      {"2024-03", "premature end of input"},
      {"2024-03-", "premature end of input"},
      {"2024-03-05x", "trailing input"},
      {"2024-03-051", "trailing input"},
      {"2024/03/05", "input contains invalid characters"},
      {"abcd-03-05", "input contains invalid characters"},
      {"20245-01-01", "input contains invalid characters"},
      {"2024-13-01", "input is out of range"},
      {"2024-00-10", "input is out of range"},
      {"2024-02-30", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"2024-01-32", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_date(c.text);
    // Either outcome becomes one string: a date wrongly accepted shows as its formatted text
    // against the expected reason, and a wrong refusal shows its reason.
    std::string got = parsed ? format_date(*parsed) : parsed.error();
    EXPECT_EQ(got, c.expected) << "input: '" << c.text << "'";
  }
}

TEST(ParseDate, OtherPatterns) {
  EXPECT_EQ(format_date(*parse_date("05-03-2024", "%d-%m-%Y")), "2024-03-05");
  EXPECT_EQ(format_date(*parse_date("20240305", "%Y%m%d")), "2024-03-05");
  // With %y the year has two digits, and 24 must be read as 2024, not 1924.
  EXPECT_EQ(format_date(*parse_date("050324", "%d%m%y")), "2024-03-05");
  EXPECT_EQ(parse_date("2024-03", "%Y-%m").error(), "input is not enough for unique date and time");
  EXPECT_EQ(parse_date("2024", "%Q").error(), "bad or unsupported format string");
}

TEST(CalendarArithmetic, MonthsClampToTheMonthEnd) {
  auto d = [](std::string_view s) { return *parse_date(s); };
  // There is no 31 February, so the day falls back to the last one the month has: 29 in the leap
  // year 2024, 28 in 2023.
  EXPECT_EQ(format_date(add_months(d("2024-01-31"), 1)), "2024-02-29");
  EXPECT_EQ(format_date(add_months(d("2023-01-31"), 1)), "2023-02-28");
  EXPECT_EQ(format_date(add_months(d("2024-12-15"), 1)), "2025-01-15");
  EXPECT_EQ(format_date(add_months(d("2024-03-31"), -1)), "2024-02-29");
  EXPECT_EQ(format_date(add_days(d("2024-02-28"), 2)), "2024-03-01");
  // 2100 divides by 100 but not by 400, so it is no leap year.
  EXPECT_EQ(format_date(last_day_of_month(2100, 2)), "2100-02-28");
  EXPECT_EQ(to_epoch_days(d("1970-01-02")), 1);
  EXPECT_FALSE(is_valid_date(2024, 257, 1));  // would wrap to January in one byte
  EXPECT_FALSE(is_valid_date(2024, 1, 257));
}

TEST(Clock, Rfc3339UsesTheFewestFractionDigitsAndANumericOffset) {
  using std::chrono::nanoseconds;
  auto at = [](std::int64_t ns) { return clock::TimePoint{nanoseconds{ns}}; };
  const std::int64_t base = 1'772'356'502LL * 1'000'000'000;  // 2026-03-01T09:15:02Z
  EXPECT_EQ(clock::to_rfc3339(at(base)), "2026-03-01T09:15:02+00:00");
  EXPECT_EQ(clock::to_rfc3339(at(base + 125'000'000)), "2026-03-01T09:15:02.125+00:00");
  // The fraction grows three digits at a time: 125,500,000 ns needs six, a single nanosecond all
  // nine.
  EXPECT_EQ(clock::to_rfc3339(at(base + 125'500'000)), "2026-03-01T09:15:02.125500+00:00");
  EXPECT_EQ(clock::to_rfc3339(at(base + 1)), "2026-03-01T09:15:02.000000001+00:00");
  // The seconds form cuts the fraction off; rounding would give 09:15:03.
  EXPECT_EQ(clock::to_rfc3339_seconds(at(base + 999'999'999)), "2026-03-01T09:15:02+00:00");
  EXPECT_EQ(clock::to_rfc3339(at(-1'000'000'000)), "1969-12-31T23:59:59+00:00");

  EXPECT_EQ(clock::parse_rfc3339("2026-03-01T09:15:02.125+00:00"), at(base + 125'000'000));
  EXPECT_EQ(clock::parse_rfc3339("2026-03-01T10:15:02+01:00"), at(base));
  EXPECT_EQ(clock::parse_rfc3339("2026-03-01T09:15:02Z"), at(base));
  EXPECT_FALSE(clock::parse_rfc3339("2026-03-01 09:15"));
}

TEST(Clock, LocalRfc3339CarriesTheZonesOffsetAtThatTime) {
  struct Case {
    const char* zone;  // POSIX rules, so that no tzdata is needed
    std::string_view utc;
    std::string_view local;
  };
  // POSIX counts offsets west of Greenwich as positive, so CET-1 is UTC+1 and EST5 is UTC-5. In
  // the July row summer time adds two hours, and 23:30 becomes 01:30 on the next day.
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-01T09:15:02.125+00:00", "2026-03-01T10:15:02.125+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-07-01T23:30:00+00:00", "2026-07-02T01:30:00+02:00"},
      {"EST5", "2026-01-01T02:00:00+00:00", "2025-12-31T21:00:00-05:00"},
      {"IST-5:30", "2026-01-01T00:00:00+00:00", "2026-01-01T05:30:00+05:30"},
      {"UTC0", "2026-01-01T00:00:00.000001+00:00", "2026-01-01T00:00:00.000001+00:00"},
  };
  for (const Case& c : cases) {
    testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(clock::to_local_rfc3339(*clock::parse_rfc3339(c.utc)), c.local) << c.zone << " " << c.utc;
  }
}

TEST(Clock, CanBePinnedForTests) {
  clock::TimePoint pinned{std::chrono::seconds{86400}};
  clock::set_for_testing(pinned);
  EXPECT_EQ(clock::now_rfc3339(), "1970-01-02T00:00:00+00:00");
  EXPECT_EQ(format_date(clock::today_utc()), "1970-01-02");
  // Lifts the pin, as later tests in the same process would otherwise still see 1970.
  clock::set_for_testing(std::nullopt);
  EXPECT_NE(clock::now(), pinned);
}

}  // namespace
}  // namespace mendavor
