// Missing bookings: the gaps in a fiscal year's Bank, Purchase, Sales and Cash journals. A journal
// with posted bookings in some periods but none in a period that has passed gives an empty-month
// row for it; a journal without any posted booking in periods 1 to 12 gives one dormant row.
// Periods are the calendar months; a period has passed when its month lies before today's month.
//
//   auto missing = TRY(reports::missing_bookings_report(pool, "acme", 2024, today_utc));
//
// Failure: Storage from the statement. Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct MissingBookingRow {
  std::string type;  // "empty_month" or "dormant_journal"
  std::string journal_id;
  std::string journal_description;
  std::string journal_type;
  std::optional<std::int32_t> period_number;  // nothing on a dormant row
  std::int32_t year = 0;
};

struct MissingBookings {
  std::int32_t year = 0;
  std::int64_t count = 0;
  std::vector<MissingBookingRow> items;  // by period descending (dormant last), then journal type
};

// The last period of `fiscal_year` that has passed on `today`: 12 for an earlier year, today's
// month minus one for this year, 0 for a later year.
int last_period_in_scope(std::int32_t fiscal_year, const Date& today);

// Reads nothing when no period is in scope.
Result<MissingBookings> missing_bookings_report(storage::Pool& pool, std::string_view company_id,
                                                std::int32_t fiscal_year, const Date& today);

}  // namespace mendavor::reports
