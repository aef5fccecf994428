// The fiscal period of a booking date.
#include "fiscal/booking_period.h"

#include "storage/pool.h"

namespace mendavor::fiscal {

Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date) {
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

}  // namespace mendavor::fiscal
