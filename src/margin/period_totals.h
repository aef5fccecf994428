// The monthly totals of the margin scheme (`margin_period_totals`): per calendar month the
// purchases of the goods bought in it (whatever became of them), the sales of the goods sold in
// it, their difference and the VAT the margin rule gives it. A month's row reflects the register
// as it was at its last recomputation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "margin/margin_good.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::margin {

// Recomputes and stores the row of month `period_number` of `fiscal_year` (calendar months).
// Nothing is read or written when the month or the next month's first day is not a calendar date.
// Never fails: prices are trimmed and read as decimals (empty or unreadable count as 0), a failed
// read counts as no goods, and a failed write leaves the old row.
void recompute_margin_period_totals(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                    std::uint32_t period_number);

// Recomputes the twelve months of the year one after the other, then answers the stored rows by
// period number (none for a year outside the calendar). Failure: Storage of the final read.
Result<std::vector<PeriodTotalRow>> list_margin_period_totals(storage::Pool& pool, std::string_view company_id,
                                                              std::int32_t fiscal_year);

}  // namespace mendavor::margin
