// The one clock of the program. Production reads the system clock; tests can pin it.
//
// Stored instants have one of two forms, both UTC:
//  - the instants the program writes from this clock (expiries, tokens, anything a request later
//    compares with now()) are RFC 3339 text with the offset "+00:00" (never "Z") and a fraction of
//    the second only when it is not zero: 3, 6 or 9 digits, the fewest that hold it exactly
//    ("2026-03-01T09:15:02.125+00:00", "2026-03-01T09:15:02+00:00");
//  - the bookkeeping stamps the database writes itself with SQLite's datetime('now') (the
//    `created_at` and `updated_at` column defaults, `booked_at`, `decided_at`, `imported_at` and
//    the like) are "2026-03-01 09:15:02", the form to_sql_datetime() gives.
// Each form sorts in time order, which is why the database compares them as text; a column is
// compared only with a value of its own form.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/dates.h"

namespace mendavor::clock {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The current time: the pinned time when a test set one, else the system clock. Thread-safe.
TimePoint now();

// Pins now() to `time` (tests only); std::nullopt returns to the system clock.
void set_for_testing(std::optional<TimePoint> time);

// `time` as RFC 3339 UTC text with the +00:00 offset and 0/3/6/9 fraction digits.
std::string to_rfc3339(TimePoint time);
// The same with whole seconds only.
std::string to_rfc3339_seconds(TimePoint time);
// `time` as the local wall-clock time (TZ) in RFC 3339 form with that zone's offset at the time
// ("2026-03-01T10:15:02.125+01:00"), with 0/3/6/9 fraction digits.
std::string to_local_rfc3339(TimePoint time);
// now() in RFC 3339 form.
std::string now_rfc3339();
// `time` in UTC as "%Y-%m-%d %H:%M:%S", the form of SQLite's datetime('now').
std::string to_sql_datetime(TimePoint time);

// Today's date in UTC, and in the process's local time zone (TZ).
Date today_utc();
Date today_local();
// The local wall-clock time of `time` as "%Y%m%d_%H%M%S" (used in file names).
std::string local_stamp(TimePoint time);

// Reads an RFC 3339 text (any offset, 'Z' or numeric, optional fraction) back to a time point.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

}  // namespace mendavor::clock
