// The fiscal period of a booking date.
#include "fiscal/booking_period.h"

#include "core/clock.h"
#include "core/query_fields.h"

namespace mendavor::fiscal {

Result<BookingPeriod> booking_period_of(storage::DbTransaction& db, std::string_view company_id, const Date& date) {
  return ledger::booking_period_of(db, company_id, date);
}

Result<BookingPeriod> booking_period_of(storage::Pool& pool, std::string_view company_id, const Date& date) {
  return ledger::booking_period_of(pool, company_id, date);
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
