// The closed-period rule of every booking write, usable on the pool or inside a write transaction
// the caller holds: a booking may not be written into, or out of, a closed period.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/dates.h"
#include "core/domain_error.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// Ok unless the period the booking is labelled with (`fiscal_year`, `period_number`), or the
// period its `date` falls in, is closed in `company_id`. Failure: PeriodClosed with that period
// (the labelled one first); Storage.
template <class Db>
Result<void> require_open_period(Db& db, std::string_view company_id, std::int32_t fiscal_year,
                                 std::uint8_t period_number, const Date& date) {
  auto closed = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number FROM fiscal_periods WHERE company_id = ?1 AND status = 'Closed' "
      "AND ((fiscal_year = ?2 AND period_number = ?3) OR (start_date <= ?4 AND end_date >= ?4)) "
      "ORDER BY (fiscal_year = ?2 AND period_number = ?3) DESC, fiscal_year, period_number LIMIT 1",
      {company_id, fiscal_year, period_number, format_date(date)}));
  if (!closed) return {};
  auto year = TRY(closed->int32("fiscal_year"));
  auto period = TRY(closed->int32("period_number"));
  return fail(DomainError::period_closed(year, static_cast<std::uint8_t>(period)));
}

}  // namespace mendavor::ledger
