// The rows that point at a booking, and what becomes of them when the booking goes or its lines
// change, inside a write transaction the caller holds. remove_booking (booking_writes.h) runs them.
//
// When a booking goes, what recorded it as booked returns to "not booked", so that nothing the
// booking stood for is lost with it: its staged bank line waits in the bank inbox again, its
// integration draft waits for review again, its documents stay as the company's documents (a
// receipt must be kept whatever became of its booking), and margin goods keep their register
// entry without the booking number. What only describes the booking goes with it (the schema's
// cascades: lines, dimension tags, anomaly dismissals, revaluation records). Question threads,
// decided approval requests and the audit trail are history and stay as they are.
//
// A reversal (a booking whose `reverses_id` names another) never names a missing booking: the
// reversed booking cannot go while its reversal stands (require_not_reversed).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// The reversals of booking `id` of `company_id`: the numbers of the bookings whose `reverses_id`
// names it, lowest first (at most one, unless older books hold more). Failure: Storage.
Result<std::vector<std::int64_t>> reversals_of(storage::DbTransaction& db, std::string_view company_id,
                                               std::int64_t id);

// Ok unless a booking of the company reverses booking `id`. Failure: Conflict
// "error.booking.reversed|id={id}&reversal_id={reversal}" (the lowest such reversal); Storage.
Result<void> require_not_reversed(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

// Returns what recorded booking `id` as booked to "not booked" (see above): staged bank lines to
// "unbooked" without booking number or time, integration drafts to "pending_review" without
// booking number, documents and margin goods without the booking number. Failure: Storage.
Result<void> release_booking_links(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

// Removes the dimension tags of booking `id` whose line number the booking no longer has, after
// its lines were replaced; a tag of a line number that is still there stays on it. Failure:
// Storage.
Result<void> drop_tags_of_missing_lines(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::ledger
