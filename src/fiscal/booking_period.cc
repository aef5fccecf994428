// The fiscal period of a booking date.
#include "fiscal/booking_period.h"

#include "core/clock.h"
#include "core/query_fields.h"
#include "storage/pool.h"

namespace mendavor::fiscal {

namespace {

template <class Db>
Result<BookingPeriod> read_booking_period(Db& db, std::string_view company_id, const Date& date) {
  auto row = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number FROM fiscal_periods WHERE company_id = ?1 AND start_date <= ?2 "
      "AND end_date >= ?2 ORDER BY fiscal_year, period_number LIMIT 1",
      {company_id, format_date(date)}));
  if (!row) {
    return BookingPeriod{static_cast<int>(date.year()), static_cast<std::uint8_t>(static_cast<unsigned>(date.month()))};
  }
  const std::int32_t period = TRY(row->int32("period_number"));
  // A stored period number outside a byte would be a fault of the data, not a period to book in.
  if (period < 0 || period > 255) {
    return fail(DomainError::storage("fiscal period number out of range: " + std::to_string(period)));
  }
  return BookingPeriod{TRY(row->int32("fiscal_year")), static_cast<std::uint8_t>(period)};
}

}  // namespace

Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date) {
  return read_booking_period(db, company_id, date);
}

Result<BookingPeriod> booking_period_of(storage::Pool& pool, std::string_view company_id, const Date& date) {
  return read_booking_period(pool, company_id, date);
}

Result<std::int32_t> current_fiscal_year(storage::Pool& pool, std::string_view company_id) {
  return TRY(booking_period_of(pool, company_id, clock::today_local())).fiscal_year;
}

Result<std::int32_t> requested_fiscal_year(storage::Pool& pool, std::string_view company_id,
                                           std::optional<std::int32_t> asked, std::string_view field) {
  if (!asked) return current_fiscal_year(pool, company_id);
  TRY(checked_optional_range(*asked, field, kFirstQueryYear, kLastQueryYear));
  return *asked;
}

}  // namespace mendavor::fiscal
