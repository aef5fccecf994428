// The year-end status: every fiscal year that has bookings, with its periods and its result.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::fiscal {

struct YearStatus {
  std::int32_t year = 0;
  std::int64_t open_periods = 0;
  std::int64_t closed_periods = 0;
  Decimal net_result;  // the year's result as the close computes it (year_result.h)

  // No open period left, and at least one closed.
  bool is_closed() const { return open_periods == 0 && closed_periods > 0; }
};

// Every fiscal year of the company's bookings (posted or not), ascending; a year with periods but
// no booking is not listed. Read in one snapshot. Failure: Storage (no partial list).
Result<std::vector<YearStatus>> year_end_status(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::fiscal
