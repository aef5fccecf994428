// Missing bookings: the gaps in a fiscal year's Bank, Purchase, Sales and Cash journals. A journal
// with posted bookings in some periods but none in a period that has passed gives an empty-month
// row for it; a journal without any posted booking in periods 1 to 12 gives one dormant row.
// Periods are the company's own (period_days, trend_store.h: its stored periods, else the months
// from `fiscal_year_start_month`); a period has passed when its last day lies before today.
//
//   auto missing = TRY(reports::missing_bookings_report(pool, "acme", 2024, today_utc));
//
// Failure: Storage from the statement. Thread-safe; the records are values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/result.h"
#include "reports/trend_store.h"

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

// The last of the periods 1 to 12 (their days in `periods`) that has passed on `today`: whose last
// day lies before it; 0 when none has.
int last_period_in_scope(const std::array<PeriodDays, 12>& periods, const Date& today);

// Reads only the periods when none is in scope.
Result<MissingBookings> missing_bookings_report(storage::Pool& pool, std::string_view company_id,
                                                std::int32_t fiscal_year, const Date& today);

}  // namespace mendavor::reports
