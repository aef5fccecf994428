// Day arithmetic for the history windows.
#include "posting_checks/history_window.h"

namespace mendavor::posting_checks {

std::optional<std::string> shifted_day(const Date& date, int days) {
  if (!date.ok()) return std::nullopt;
  Date shifted = from_epoch_days(to_epoch_days(date) + days);
  int year = static_cast<int>(shifted.year());
  if (!shifted.ok() || year < 0 || year > 9999) return std::nullopt;
  return format_date(shifted);
}

}  // namespace mendavor::posting_checks
