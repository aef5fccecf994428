// The fiscal year and period a booking dated on a given day belongs to in a company: the
// company's own fiscal period that holds the day, so that a company whose year starts in April
// books 15 March 2024 in period 12 of 2023; the calendar year and month where it has none.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/dates.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::fiscal {

struct BookingPeriod {
  std::int32_t fiscal_year = 0;
  std::uint8_t period_number = 0;
  friend bool operator==(const BookingPeriod&, const BookingPeriod&) = default;
};

// The company's fiscal period whose start and end dates hold `date` (the lowest year and number
// when periods overlap), else the calendar year and month of `date`. Runs on the transaction the
// caller holds, so the period and the booking written under it belong to one snapshot.
// Failure: Storage.
Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date);

}  // namespace mendavor::fiscal
