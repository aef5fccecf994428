// Day arithmetic for the checks' history windows, which compare "%Y-%m-%d" texts with the
// `date` column of `transactions` through BETWEEN (both ends inclusive).
#pragma once

#include <optional>
#include <string>

#include "core/dates.h"

namespace mendavor::posting_checks {

// The day `days` after `date` (before when negative) as "%Y-%m-%d", or nothing when `date` is not
// a real day or the result lies outside the years 0..9999, where the stored text form no longer
// sorts as dates do. A check whose window cannot be written makes no finding.
std::optional<std::string> shifted_day(const Date& date, int days);

}  // namespace mendavor::posting_checks
