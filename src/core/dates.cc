// Date parsing with fixed reason texts, and calendar arithmetic on <chrono>.
#include "core/dates.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace mendavor {
namespace {

constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kNotEnough = "input is not enough for unique date and time";
constexpr std::string_view kBadFormat = "bad or unsupported format string";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void skip_space(std::string_view& s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
}

// Reads min..max digits. Fewer than `min`: premature end on empty input, else invalid characters.
std::expected<std::int64_t, std::string_view> read_number(std::string_view& s, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  std::int64_t value = 0;
  while (n < max && n < s.size() && is_digit(s[n])) {
    if (value > (INT64_MAX - 9) / 10) return std::unexpected(kOutOfRange);
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  if (n < min) return std::unexpected(s.empty() ? kTooShort : kInvalid);
  s.remove_prefix(n);
  return value;
}

struct Fields {
  std::optional<std::int64_t> year;
  std::optional<std::int64_t> month;
  std::optional<std::int64_t> day;
};

std::optional<std::string_view> set_checked(std::optional<std::int64_t>& field, std::int64_t value, std::int64_t lo,
                                            std::int64_t hi) {
  if (value < lo || value > hi) return kOutOfRange;
  field = value;
  return std::nullopt;
}

}  // namespace

std::expected<Date, std::string> parse_date(std::string_view text, std::string_view pattern) {
  Fields f;
  std::string_view s = text;
  auto fail = [](std::string_view reason) { return std::unexpected(std::string(reason)); };

  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p != '%') {
      if (is_space(p)) {
        skip_space(s);
        continue;
      }
      if (s.empty()) return fail(kTooShort);
      if (s.front() != p) return fail(kInvalid);
      s.remove_prefix(1);
      continue;
    }
    if (++i >= pattern.size()) return fail(kBadFormat);
    char field = pattern[i];
    if (field == '%') {
      if (s.empty()) return fail(kTooShort);
      if (s.front() != '%') return fail(kInvalid);
      s.remove_prefix(1);
      continue;
    }
    skip_space(s);
    std::optional<std::string_view> error;
    switch (field) {
      case 'Y': {
        // Four digits without a sign; a signed year may have any number of digits.
        std::expected<std::int64_t, std::string_view> v;
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
          bool negative = s.front() == '-';
          s.remove_prefix(1);
          v = read_number(s, 1, SIZE_MAX);
          if (v && negative) v = -*v;
        } else {
          v = read_number(s, 1, 4);
        }
        if (!v) return fail(v.error());
        error = set_checked(f.year, *v, INT32_MIN, INT32_MAX);
        break;
      }
      case 'y': {
        auto v = read_number(s, 2, 2);
        if (!v) return fail(v.error());
        f.year = *v < 70 ? 2000 + *v : 1900 + *v;
        break;
      }
      case 'm': {
        auto v = read_number(s, 1, 2);
        if (!v) return fail(v.error());
        error = set_checked(f.month, *v, 1, 12);
        break;
      }
      case 'd':
      case 'e': {
        auto v = read_number(s, 1, 2);
        if (!v) return fail(v.error());
        error = set_checked(f.day, *v, 1, 31);
        break;
      }
      case 'H':
      case 'M':
      case 'S': {
        auto v = read_number(s, 1, 2);
        if (!v) return fail(v.error());
        std::optional<std::int64_t> ignored;
        error = set_checked(ignored, *v, 0, field == 'H' ? 23 : field == 'M' ? 59 : 60);
        break;
      }
      default: return fail(kBadFormat);
    }
    if (error) return fail(*error);
  }
  if (!s.empty()) return fail(kTooLong);
  if (!f.year || !f.month || !f.day) return fail(kNotEnough);
  if (!is_valid_date(static_cast<int>(*f.year), static_cast<unsigned>(*f.month), static_cast<unsigned>(*f.day))) {
    return fail(kOutOfRange);
  }
  return Date{std::chrono::year{static_cast<int>(*f.year)}, std::chrono::month{static_cast<unsigned>(*f.month)},
              std::chrono::day{static_cast<unsigned>(*f.day)}};
}

std::string format_date(const Date& date) {
  int y = static_cast<int>(date.year());
  unsigned m = static_cast<unsigned>(date.month());
  unsigned d = static_cast<unsigned>(date.day());
  if (y >= 0 && y <= 9999) return fmt::format("{:04}-{:02}-{:02}", y, m, d);
  return fmt::format("{:+05}-{:02}-{:02}", y, m, d);
}

bool is_valid_date(int year, unsigned month, unsigned day) {
  if (year < -32767 || year > 32767) return false;  // the range of std::chrono::year
  // std::chrono::month and day keep one byte: 257 would wrap to a valid value.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

Date last_day_of_month(int year, unsigned month) {
  std::chrono::year_month_day_last last{std::chrono::year{year},
                                        std::chrono::month_day_last{std::chrono::month{month}}};
  return Date{last};
}

Date add_days(const Date& date, int days) {
  return Date{std::chrono::sys_days{date} + std::chrono::days{days}};
}

Date add_months(const Date& date, int months) {
  std::chrono::year_month ym = std::chrono::year_month{date.year(), date.month()} + std::chrono::months{months};
  auto last = last_day_of_month(static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
  auto day = std::min(date.day(), last.day());
  return Date{ym.year(), ym.month(), day};
}

std::int64_t to_epoch_days(const Date& date) {
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

Date from_epoch_days(std::int64_t days) {
  return Date{std::chrono::sys_days{std::chrono::days{days}}};
}

}  // namespace mendavor
