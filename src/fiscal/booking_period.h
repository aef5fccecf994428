// The fiscal year and period a booking dated on a given day belongs to in a company: the
// company's own fiscal period that holds the day, so that a company whose year starts in April
// books 15 March 2024 in period 12 of 2023; where it has none, the period its start month gives
// (ledger/fiscal_calendar.h, which the booking check reads too).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/dates.h"
#include "core/result.h"
#include "ledger/fiscal_calendar.h"

namespace mendavor::storage {
class DbTransaction;
class Pool;
}  // namespace mendavor::storage

namespace mendavor::fiscal {

using ledger::BookingPeriod;

// ledger::booking_period_of: the company's fiscal period whose start and end dates hold `date`
// (the lowest year and number when periods overlap), else the period of its start month's
// calendar. Runs on the transaction the caller holds, so the period and the booking written
// under it belong to one snapshot. Failure: Storage.
Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date);
// The same read outside a transaction.
Result<BookingPeriod> booking_period_of(storage::Pool& pool, std::string_view company_id, const Date& date);

// The company's current fiscal year: the one a booking dated today (local clock) goes into. Every
// route asked for no year answers this one. Failure: Storage.
Result<std::int32_t> current_fiscal_year(storage::Pool& pool, std::string_view company_id);

// The years a query may name: the calendar holds their every day.
inline constexpr std::int32_t kFirstQueryYear = 1;
inline constexpr std::int32_t kLastQueryYear = 9999;

// The fiscal year a query asks under `field`: `asked` when within kFirstQueryYear..kLastQueryYear,
// else Validation "error.query_value|field={field}&value={asked}&allowed=1..9999"; the company's
// current fiscal year when absent. Failure: also Storage.
Result<std::int32_t> requested_fiscal_year(storage::Pool& pool, std::string_view company_id,
                                           std::optional<std::int32_t> asked, std::string_view field = "fiscal_year");

}  // namespace mendavor::fiscal
