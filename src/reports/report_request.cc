// The shared defaults of the report requests.
#include "reports/report_request.h"

#include "core/clock.h"

namespace mendavor::reports {

std::int32_t current_local_year() {
  return static_cast<int>(clock::today_local().year());
}

std::optional<Date> label_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto date = parse_date(*text, "%Y-%m-%d");
  if (!date) return std::nullopt;
  return *date;
}

}  // namespace mendavor::reports
