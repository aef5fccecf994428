// The sum of the Debit lines of each of a few bookings, read with one statement: the totals that
// booking lists show beside each row (the client portal's list, the approvers' list).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// The sum of the amounts of the Debit lines of each booking of `ids` in the company, summed
// exactly. A line amount that is no decimal once trimmed of white space adds nothing (a total
// that would overflow keeps the lines before it); a booking without a Debit line may have no
// entry. No ids: an empty map and no statement.
// Each id is one bound parameter: callers pass a page, not the books. Failure: Storage.
Result<std::unordered_map<std::int64_t, Decimal>> debit_totals(storage::Pool& pool, std::string_view company_id,
                                                               std::span<const std::int64_t> ids);

}  // namespace mendavor::ledger
