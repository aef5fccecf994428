// IMF-fixdate formatting and parsing.
#include "http/http_date.h"

#include <array>

#include <fmt/format.h>

namespace mendavor::http {

namespace {

// Converts between system clock times and the fixed-width GMT date text of HTTP, with a per-thread
// cache in front of the formatter so that repeated calls within one second reuse the text.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number in text[at, at + width), or -1 when any of it is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t width) {
  // The caller must have checked that the range lies inside the text. No sign is accepted, so a
  // negative result can only mean failure.
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string format_http_date(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so half a second before the epoch gives 23:59:59 on 31 Dec 1969
  // and not a negative time of day.
  auto seconds = floor<std::chrono::seconds>(time);
  auto day = floor<days>(seconds);
  year_month_day date{day};
  hh_mm_ss clock{seconds - day};
  weekday wd{day};
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kWeekdays[wd.c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

// The reference points into this thread's cache; a later call on the same thread for another
// second overwrites the text.
const std::string& http_date_of(std::chrono::system_clock::time_point time) {
  thread_local std::optional<std::chrono::sys_seconds> second;
  thread_local std::string formatted;
  const auto now = std::chrono::floor<std::chrono::seconds>(time);
  if (second != now) {
    formatted = format_http_date(now);
    // Set after formatting, so an exception there cannot file the old text under the new second.
    second = now;
  }
  return formatted;
}

std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text) {
  using namespace std::chrono;
  // "Sun, 06 Nov 1994 08:49:37 GMT": fixed width, 29 bytes.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  // An unknown or differently cased name leaves this at 12, which is rejected below.
  std::size_t month_index = 0;
  while (month_index < kMonths.size() && kMonths[month_index] != text.substr(8, 3)) ++month_index;
  int day_number = digits(text, 5, 2);
  int year_number = digits(text, 12, 4);
  int hour = digits(text, 17, 2);
  int minute = digits(text, 20, 2);
  int second = digits(text, 23, 2);
  if (month_index == kMonths.size() || day_number < 0 || year_number < 0 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  year_month_day date{year{year_number}, month{static_cast<unsigned>(month_index + 1)},
                      std::chrono::day{static_cast<unsigned>(day_number)}};
  // Catches days the month lacks, such as 00 or 30 Feb; the weekday name is not compared with the
  // date.
  if (!date.ok()) return std::nullopt;
  // A leap second passes the check above and is clamped, so 23:59:60 becomes 23:59:59 and stays on
  // its day.
  return sys_days{date} + hours{hour} + minutes{minute} + seconds{std::min(second, 59)};
}

}  // namespace mendavor::http
