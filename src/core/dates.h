// Calendar dates and their text forms.
//
// Dates are std::chrono::year_month_day. Parsing follows strftime-like patterns ("%Y-%m-%d" is the
// stored form) with fixed reason texts, so that messages quoting them stay the same:
//   "input contains invalid characters", "premature end of input", "trailing input",
//   "input is out of range", "no possible date and time matching input",
//   "input is not enough for unique date and time", "bad or unsupported format string".
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace mendavor {

using Date = std::chrono::year_month_day;

// Parses `text` with `pattern`. Supported: %Y (year; 1-4 digits, or signed with any digits),
// %m, %d, %e (1-2 digits), %y (two-digit year: 70-99 -> 19xx, else 20xx), %H, %M, %S, %%, and
// literal characters (a blank in the pattern matches any run of white space). Numeric fields skip
// leading white space. Fields other than the date are checked for range and otherwise ignored.
// Failure: one of the reason texts above.
std::expected<Date, std::string> parse_date(std::string_view text, std::string_view pattern = "%Y-%m-%d");

// "%Y-%m-%d" (years outside 0..9999 with a sign and at least four digits).
std::string format_date(const Date& date);

// True when y-m-d names a real day.
bool is_valid_date(int year, unsigned month, unsigned day);

// The last day of the month of `date`'s year and month.
Date last_day_of_month(int year, unsigned month);

// Day arithmetic (negative days go back).
Date add_days(const Date& date, int days);

// Month arithmetic that clamps the day to the target month's end (31 Jan + 1 month = 28/29 Feb).
Date add_months(const Date& date, int months);

// Days from 1970-01-01 (negative before), and back.
std::int64_t to_epoch_days(const Date& date);
Date from_epoch_days(std::int64_t days);

}  // namespace mendavor
