// The shared defaults of the report requests.
#include "reports/report_request.h"

#include "core/clock.h"

namespace mendavor::reports {

std::int32_t current_local_year() {
  return static_cast<int>(clock::today_local().year());
}

std::int32_t current_utc_year() {
  return static_cast<int>(clock::today_utc().year());
}

std::pair<std::int32_t, std::int32_t> comparison_years(std::optional<std::int32_t> year1,
                                                       std::optional<std::int32_t> year2) {
  const std::int32_t this_year = current_local_year();
  return {year1.value_or(this_year - 1), year2.value_or(this_year)};
}

std::optional<Date> label_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto date = parse_date(*text, "%Y-%m-%d");
  if (!date) return std::nullopt;
  return *date;
}

}  // namespace mendavor::reports
