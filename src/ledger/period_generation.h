// Generating a fiscal year's twelve periods on request: the missing ones made, and a year whose
// stored periods no longer follow the company's calendar (its start month changed since they were
// made) cut anew, as long as nothing in the books holds them.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::ledger {

enum class PeriodGeneration {
  Created,  // the periods the calendar cuts are there: the missing ones were inserted (or none was)
  Recut,    // stored periods 1 to 12 whose days the calendar no longer gives were cut anew
};

// In one write transaction: every period 1 to 12 of `fiscal_year` whose stored days differ from
// the days the company's calendar gives them (calendar_period_days from its start month) is
// replaced, the missing ones are inserted, and periods above 12 stay as they are. A re-cut is
// refused while a period it would replace is closed, or while a booking is labelled with the
// year or dated between the first and the last day that the replaced periods held before or hold
// after (its label would no longer be its date's period).
// Failure: Validation "Fiscal year {year} is out of range" outside -32000..32000; Conflict
// "error.periods.closed|fiscal_year={y}&periods={p,...}" (409) naming the closed periods, and
// "error.periods.in_use|fiscal_year={y}&bookings={id,...}&more={true|false}" (409) naming up to
// 20 bookings that hold them; nothing is changed then; Storage.
Result<PeriodGeneration> generate_fiscal_periods(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year);

}  // namespace mendavor::ledger
