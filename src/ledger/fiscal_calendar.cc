// The fiscal calendar of a company: stored periods first, the start month's months elsewhere.
#include "ledger/fiscal_calendar.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/numbers.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"
#include "storage/settings.h"

namespace mendavor::ledger {
namespace {

template <class Db>
unsigned read_start_month(Db& db, std::string_view company_id) {
  return parse_start_month(storage::get_setting(db, company_id, "fiscal_year_start_month", "1"));
}

template <class Db>
Result<BookingPeriod> read_booking_period(Db& db, std::string_view company_id, const Date& date) {
  auto row = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number FROM fiscal_periods WHERE company_id = ?1 AND start_date <= ?2 "
      "AND end_date >= ?2 ORDER BY fiscal_year, period_number LIMIT 1",
      {company_id, format_date(date)}));
  if (!row) return calendar_period_of(read_start_month(db, company_id), date);
  const std::int32_t period = TRY(row->int32("period_number"));
  // A stored period number outside a byte would be a fault of the data, not a period to book in.
  if (period < 0 || period > 255) {
    return fail(DomainError::storage("fiscal period number out of range: " + std::to_string(period)));
  }
  return BookingPeriod{TRY(row->int32("fiscal_year")), static_cast<std::uint8_t>(period)};
}

template <class Db>
Result<void> label_booking(Db& db, Transaction& booking) {
  const BookingPeriod period = TRY(read_booking_period(db, booking.company_id, booking.date));
  booking.fiscal_year = period.fiscal_year;
  booking.period_number = period.period_number;
  return {};
}

template <class Db>
Result<PeriodDays> read_period_days(Db& db, std::string_view company_id, std::int32_t fiscal_year, unsigned period) {
  auto row = TRY(db.fetch_optional(
      "SELECT * FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3",
      {company_id, fiscal_year, period}));
  if (row) {
    const FiscalPeriod stored = TRY(storage::read_fiscal_period_row(*row));
    return PeriodDays{stored.start_date, stored.end_date};
  }
  return calendar_period_days(read_start_month(db, company_id), fiscal_year, period);
}

template <class Db>
Result<bool> read_label_fits_date(Db& db, std::string_view company_id, std::int32_t fiscal_year,
                                  std::uint8_t period_number, const Date& date, const BookingPeriod& of_date) {
  if (label_fits_period(of_date, fiscal_year, period_number)) return true;
  auto own = TRY(db.fetch_optional(
      "SELECT 1 FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3 "
      "AND start_date <= ?4 AND end_date >= ?4",
      {company_id, fiscal_year, period_number, format_date(date)}));
  return own.has_value();
}

}  // namespace

Result<void> require_calendar_year(std::int32_t year, unsigned month, unsigned day) {
  if (year >= -kFarthestCalendarYear && year <= kFarthestCalendarYear && is_valid_date(year, month, day)) return {};
  return fail(DomainError::validation(fmt::format("error.invalid_date|year={}&month={}&day={}", year, month, day)));
}

unsigned parse_start_month(std::string_view text) {
  return static_cast<unsigned>(std::clamp<std::uint64_t>(parse_unsigned(text, UINT32_MAX).value_or(1), 1, 12));
}

unsigned fiscal_year_start_month(storage::Pool& pool, std::string_view company_id) {
  return read_start_month(pool, company_id);
}

unsigned fiscal_year_start_month(storage::DbTransaction& db, std::string_view company_id) {
  return read_start_month(db, company_id);
}

BookingPeriod calendar_period_of(unsigned start_month, const Date& date) {
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  // The months before the start month close the year that began in the calendar year before.
  const int fiscal_year = month >= start_month ? year : year - 1;
  const unsigned period = (month + 12 - start_month) % 12 + 1;
  return BookingPeriod{fiscal_year, static_cast<std::uint8_t>(period)};
}

PeriodDays calendar_period_days(unsigned start_month, std::int32_t fiscal_year, unsigned period) {
  const unsigned month = (period + start_month - 2) % 12 + 1;
  const int year = month >= start_month ? fiscal_year : fiscal_year + 1;
  return PeriodDays{Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{1}},
                    last_day_of_month(year, month)};
}

Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date) {
  return read_booking_period(db, company_id, date);
}

Result<BookingPeriod> booking_period_of(storage::Pool& pool, std::string_view company_id, const Date& date) {
  return read_booking_period(pool, company_id, date);
}

Result<void> label_by_date(storage::DbTransaction& db, Transaction& booking) {
  return label_booking(db, booking);
}

Result<void> label_by_date(storage::Pool& pool, Transaction& booking) {
  return label_booking(pool, booking);
}

Result<PeriodDays> period_days(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                               unsigned period) {
  return read_period_days(db, company_id, fiscal_year, period);
}

Result<PeriodDays> period_days(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                               unsigned period) {
  return read_period_days(pool, company_id, fiscal_year, period);
}

Result<DayInPeriod> fiscal_year_first_day(storage::DbTransaction& db, std::string_view company_id,
                                          std::int32_t fiscal_year) {
  TRY(require_calendar_year(fiscal_year, 1, 1));
  const Date day = TRY(fiscal_year_span(db, company_id, fiscal_year)).first_day;
  return DayInPeriod{day, TRY(read_booking_period(db, company_id, day))};
}

Result<DayInPeriod> fiscal_year_last_day(storage::DbTransaction& db, std::string_view company_id,
                                         std::int32_t fiscal_year) {
  TRY(require_calendar_year(fiscal_year, 12, 31));
  const Date day = TRY(fiscal_year_span(db, company_id, fiscal_year)).last_day;
  return DayInPeriod{day, TRY(read_booking_period(db, company_id, day))};
}

bool label_fits_period(const BookingPeriod& of_date, std::int32_t fiscal_year, std::uint8_t period_number) {
  if (of_date.fiscal_year != fiscal_year) return false;
  if (period_number == of_date.period_number) return true;
  if (period_number == 0) return of_date.period_number == 1;
  return period_number > 12 && of_date.period_number == 12;
}

Result<bool> label_fits_date(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                             std::uint8_t period_number, const Date& date, const BookingPeriod& of_date) {
  return read_label_fits_date(db, company_id, fiscal_year, period_number, date, of_date);
}

Result<bool> label_fits_date(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                             std::uint8_t period_number, const Date& date, const BookingPeriod& of_date) {
  return read_label_fits_date(pool, company_id, fiscal_year, period_number, date, of_date);
}

}  // namespace mendavor::ledger
