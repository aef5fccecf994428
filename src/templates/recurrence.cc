// The recurrence rule: a week, or whole months to a chosen day.
#include "templates/recurrence.h"

#include <algorithm>

namespace mendavor::templates {
namespace {

// The calendar std::chrono can hold; days beyond it have no date (the day count would wrap).
constexpr int kLastYear = 32767;

std::optional<Date> plus_days(const Date& base, int days) {
  static const std::int64_t kLastDay = to_epoch_days(last_day_of_month(kLastYear, 12));
  if (to_epoch_days(base) + days > kLastDay) return std::nullopt;
  return add_days(base, days);
}

int months_of(std::string_view interval) {
  if (interval == "quarterly") return 3;
  if (interval == "yearly") return 12;
  return 1;
}

}  // namespace

std::optional<Date> next_recurrence_date(const Date& base, std::string_view interval,
                                         std::optional<std::int32_t> recurring_day) {
  if (interval == "weekly") return plus_days(base, 7);
  int year = static_cast<int>(base.year());
  unsigned month = static_cast<unsigned>(base.month()) + static_cast<unsigned>(months_of(interval));
  if (month > 12) {
    month -= 12;
    ++year;
  }
  if (year > kLastYear) return plus_days(base, 30);
  const std::int32_t wanted = recurring_day.value_or(static_cast<std::int32_t>(static_cast<unsigned>(base.day())));
  const unsigned day = static_cast<unsigned>(std::clamp(wanted, 1, 31));
  const Date last = last_day_of_month(year, month);
  return Date{std::chrono::year{year}, std::chrono::month{month}, std::min(std::chrono::day{day}, last.day())};
}

}  // namespace mendavor::templates
