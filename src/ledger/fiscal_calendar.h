// A company's fiscal calendar: the fiscal year and period a day belongs to, and the days of a
// period. The company's stored fiscal periods decide where it has them; elsewhere the periods
// that ensure_fiscal_periods would make from the setting `fiscal_year_start_month`: twelve
// calendar months from that month, the year named after the calendar year it starts in (start
// month 4: 15 March 2025 lies in period 12 of 2024).
//
//   BookingPeriod at = TRY(ledger::booking_period_of(db, company, date));
//   if (!ledger::label_fits_period(at, booking.fiscal_year, booking.period_number)) ...
#pragma once

#include <cstdint>
#include <string_view>

#include "core/dates.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
class Pool;
}  // namespace mendavor::storage

namespace mendavor::ledger {

struct BookingPeriod {
  std::int32_t fiscal_year = 0;
  std::uint8_t period_number = 0;
  friend bool operator==(const BookingPeriod&, const BookingPeriod&) = default;
};

struct PeriodDays {
  Date first_day;
  Date last_day;
};

// The start month a setting's text names: an unsigned decimal number (a leading '+' allowed)
// clamped to 1..12; 1 when the text is no such number.
unsigned parse_start_month(std::string_view text);
// The company's start month (its setting, else company `default`'s, else 1).
unsigned fiscal_year_start_month(storage::Pool& pool, std::string_view company_id);
unsigned fiscal_year_start_month(storage::DbTransaction& db, std::string_view company_id);

// The period of twelve months from `start_month` (1..12) that holds `date`.
BookingPeriod calendar_period_of(unsigned start_month, const Date& date);
// The days of period `period` (1..12) of `fiscal_year` in that calendar. REQUIRES: the year's
// months are dates the calendar holds (-32000..32000 are).
PeriodDays calendar_period_days(unsigned start_month, std::int32_t fiscal_year, unsigned period);

// The company's period that holds `date`: its stored period whose start and end hold it (the
// lowest year and number where periods overlap), else calendar_period_of its start month. Runs
// on the caller's transaction or the pool. Failure: Storage.
Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date);
Result<BookingPeriod> booking_period_of(storage::Pool& pool, std::string_view company_id, const Date& date);

// Gives `booking` the fiscal year and period its date falls in (booking_period_of).
Result<void> label_by_date(storage::DbTransaction& db, Transaction& booking);
Result<void> label_by_date(storage::Pool& pool, Transaction& booking);

// The days of the company's period `period` (1..12) of `fiscal_year`: its stored row, else the
// calendar's. REQUIRES: the year within the calendar's range. Failure: Storage.
Result<PeriodDays> period_days(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                               unsigned period);
Result<PeriodDays> period_days(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                               unsigned period);

// The years whose periods the calendar places (their months and those of the year after).
inline constexpr std::int32_t kFarthestCalendarYear = 32000;
// Ok when `year` is within +-kFarthestCalendarYear and has that day; else Validation
// "error.invalid_date|year={year}&month={month}&day={day}".
Result<void> require_calendar_year(std::int32_t year, unsigned month, unsigned day);

// A day of a fiscal year and the company's period that holds it.
struct DayInPeriod {
  Date date;
  BookingPeriod period;
};
// The first and the last day of the company's fiscal year (ledger::fiscal_year_span), each with
// its period: the days the opening and the year-end bookings of the year are dated on.
// Failure: Validation "error.invalid_date|year={year}&month=1&day=1" (the last day:
// "month=12&day=31") for a year outside -32000..32000 or without that day; Storage.
Result<DayInPeriod> fiscal_year_first_day(storage::DbTransaction& db, std::string_view company_id,
                                          std::int32_t fiscal_year);
Result<DayInPeriod> fiscal_year_last_day(storage::DbTransaction& db, std::string_view company_id,
                                         std::int32_t fiscal_year);

// Whether a booking labelled `fiscal_year` and `period_number` may carry a date that lies in
// `of_date`: its own period, period 0 (the opening) on a day of the year's first period, or a
// period above 12 (a closing period the company keeps) on a day of its last.
bool label_fits_period(const BookingPeriod& of_date, std::int32_t fiscal_year, std::uint8_t period_number);
// The rule every booking's label is held to: label_fits_period with `of_date` (booking_period_of
// of `date`, which the caller may have read once for many bookings), or else a stored period of
// that very label holds `date` (where stored periods overlap, either label fits). Storage.
Result<bool> label_fits_date(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                             std::uint8_t period_number, const Date& date, const BookingPeriod& of_date);
Result<bool> label_fits_date(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                             std::uint8_t period_number, const Date& date, const BookingPeriod& of_date);

}  // namespace mendavor::ledger
