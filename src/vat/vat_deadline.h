// The quarterly VAT return deadlines: 30 April, 31 July and 31 October for the first three
// quarters, 31 January of the next year for the fourth.
#pragma once

#include <optional>

#include "core/dates.h"

namespace mendavor::vat {

// Days from `today` to the nearest deadline on or after it, taken from this year's first three
// deadlines and next year's 31 January (0 on a deadline day). In January that is 30 April, not
// 31 January of the same year: only the quarter `today` falls in or a later one counts. nullopt
// cannot happen for a valid date. Pure.
std::optional<int> days_to_vat_deadline(const Date& today);

}  // namespace mendavor::vat
