// The program's clock and its text forms (RFC 3339, SQLite's datetime).
#include "core/clock.h"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace mendavor::clock {
namespace {

std::mutex pinned_mutex;
std::optional<TimePoint> pinned;  // guarded by pinned_mutex

struct Parts {
  Date date;
  std::int64_t seconds_of_day;
  std::int64_t nanos;
};

Parts split(TimePoint time) {
  auto ns = time.time_since_epoch().count();
  constexpr std::int64_t kNsPerDay = 86'400'000'000'000;
  std::int64_t days = ns / kNsPerDay;
  std::int64_t rest = ns % kNsPerDay;
  if (rest < 0) {
    rest += kNsPerDay;
    --days;
  }
  return {from_epoch_days(days), rest / 1'000'000'000, rest % 1'000'000'000};
}

// The date and the time of day to the second, joined by `separator`.
std::string date_and_time(const Parts& p, char separator) {
  return fmt::format("{}{}{:02}:{:02}:{:02}", format_date(p.date), separator, p.seconds_of_day / 3600,
                     p.seconds_of_day / 60 % 60, p.seconds_of_day % 60);
}

// `time` shifted to a zone `offset_seconds` east of UTC, written with that offset.
std::string format(TimePoint time, bool with_fraction, std::int64_t offset_seconds = 0) {
  Parts p = split(time + std::chrono::seconds(offset_seconds));
  std::string out = date_and_time(p, 'T');
  if (with_fraction && p.nanos != 0) {
    if (p.nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", p.nanos / 1'000'000);
    } else if (p.nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", p.nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", p.nanos);
    }
  }
  const std::int64_t minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  out += fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

TimePoint now() {
  {
    std::lock_guard lock(pinned_mutex);
    if (pinned) return *pinned;
  }
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void set_for_testing(std::optional<TimePoint> time) {
  std::lock_guard lock(pinned_mutex);
  pinned = time;
}

std::string to_rfc3339(TimePoint time) {
  return format(time, true);
}
std::string to_rfc3339_seconds(TimePoint time) {
  return format(time, false);
}
std::string now_rfc3339() {
  return to_rfc3339(now());
}

std::string to_local_rfc3339(TimePoint time) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
  std::tm tm{};
  localtime_r(&t, &tm);
  return format(time, true, tm.tm_gmtoff);
}

std::string to_sql_datetime(TimePoint time) {
  return date_and_time(split(time), ' ');
}

Date today_utc() {
  return split(now()).date;
}

Date today_local() {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now()));
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
              std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

std::string local_stamp(TimePoint time) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::optional<TimePoint> parse_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.f+](Z|+HH:MM|-HH:MM)
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (!is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    for (std::size_t i = n; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset_seconds = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om)) {
      return std::nullopt;
    }
    offset_seconds = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  Date date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
            std::chrono::day{static_cast<unsigned>(day)}};
  std::int64_t secs = to_epoch_days(date) * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return TimePoint{std::chrono::nanoseconds{secs * 1'000'000'000 + nanos}};
}

}  // namespace mendavor::clock
