// The date of a recurring template's next run, from the date of the run just made. Shared by the
// recurring bookings and the liquidity forecast, so both project the same run dates.
//
//   next_recurrence_date(2024-01-31, "monthly", std::nullopt)  -> 2024-02-29
//   next_recurrence_date(2024-02-29, "monthly", 31)            -> 2024-03-31
//
// Pure; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/dates.h"

namespace mendavor::templates {

// "weekly" adds 7 days (the day plays no part); "quarterly" 3 months, "yearly" 12 and any other
// interval text (compared exactly) 1 month, to `recurring_day` (below 1 taken as 1, above 31 as
// 31) or else to the base date's own day, lowered to the last day of the target month. When the
// target month lies past the calendar's end the base date plus 30 days. Nothing when even that
// date cannot be held (a base date at the very end of the calendar).
std::optional<Date> next_recurrence_date(const Date& base, std::string_view interval,
                                         std::optional<std::int32_t> recurring_day);

}  // namespace mendavor::templates
