// The near-duplicate search of the posting road: earlier bookings of the company, dated within
// three days of the new one, that carry the same largest debit line and the same debit total. A
// hit makes a route of one booking stop and ask the user to confirm; a request of many bookings
// is refused when one repeats a stored booking.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "storage/row.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::posting {

// An earlier booking that looks like the new one; `amount` is the new booking's debit total (equal
// by value to the earlier one's). Date, description and journal are the stored texts.
struct DuplicateCandidate {
  std::int64_t id = 0;
  std::string date;
  std::string description;
  std::string journal_id;
  Decimal amount;
  friend bool operator==(const DuplicateCandidate&, const DuplicateCandidate&) = default;
};

inline constexpr std::size_t kMaxDuplicateCandidates = 3;

// Nothing was stored: earlier bookings look like this one (one to three). A route of one booking
// answers it and books on `force=true`.
struct DuplicateWarning {
  std::vector<DuplicateCandidate> candidates;
};

// Searches `booking.company_id` for at most three candidates, newest first (date, then id):
//  1. no search when the booking has no debit line or its debit total is zero;
//  2. the anchor is the largest debit line (the last of equals);
//  3. among the ten newest bookings dated within three days either side that have a debit line
//     on the anchor's account with the anchor's amount as stored text (so 121 does not find
//     121.00), those whose debit lines add up to the new debit total by value are candidates.
// `left_out` is a booking of the write transaction that is not to count (the new booking itself,
// written already); 0 leaves none out. On the pool, or inside the write transaction that wrote
// the booking. Failure: Storage when a query fails.
Result<std::vector<DuplicateCandidate>> find_duplicate_candidates(storage::Pool& pool, const Transaction& booking,
                                                                  std::int64_t left_out = 0);
Result<std::vector<DuplicateCandidate>> find_duplicate_candidates(storage::DbTransaction& db,
                                                                  const Transaction& booking,
                                                                  std::int64_t left_out = 0);

// The stored booking that `booking` repeats: a candidate of find_duplicate_candidates with the
// booking's own date, journal and description, or none. Storage.
Result<std::optional<std::int64_t>> find_repeated_booking(storage::Pool& pool, const Transaction& booking);

// Refuses a request of many bookings (a batch, an entry import) of which an entry is booked
// already: a candidate of find_duplicate_candidates with the entry's own date, journal and
// description, so that a request sent again after a dropped answer books nothing twice while two
// equal lines of one week still book. `bookings[i]` is the request's entry `entries[i]`. Failure:
// ledger::already_booked naming every repeated entry (409); Storage.
Result<void> refuse_repeated_entries(storage::Pool& pool, std::span<const Transaction> bookings,
                                     std::span<const std::size_t> entries);

// The sum of the rows' `amount` texts from zero; a text that is no decimal adds zero. Nothing
// when the sum leaves the exact-decimal range.
std::optional<Decimal> sum_line_amounts(const std::vector<storage::Row>& rows);

}  // namespace mendavor::posting
