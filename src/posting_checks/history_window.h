// The checks' history windows: day arithmetic for the "%Y-%m-%d" texts they compare with the
// booking date each line carries (`booking_date`, through BETWEEN, both ends inclusive), and the
// lines that came without that date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::posting_checks {

// The day `days` after `date` (before when negative) as "%Y-%m-%d", or nothing when `date` is not
// a real day or the result lies outside the years 0..9999, where the stored text form no longer
// sorts as dates do. A check whose window cannot be written makes no finding.
std::optional<std::string> shifted_day(const Date& date, int days);

// Gives the relation's lines that carry no booking date (written by a script, or restored from an
// older backup, since the start) their booking's date, so that a history read by date counts
// them. When there are none, as almost always, this is one search in the index of such lines. A
// failure is passed over: those lines stay outside the history until the next start.
void complete_booking_dates(storage::Pool& pool, std::string_view company_id, std::string_view relation_id);

}  // namespace mendavor::posting_checks
