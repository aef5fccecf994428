// The checked write and delete of one booking (the books' own rules and the closed periods), and
// the read of one ledger account.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "ledger/booking_check.h"
#include "ledger/books.h"

namespace mendavor::ledger {

// The one write of a new booking into the books: checks it (check_booking, under the write
// lock and before the number is drawn, so a refused booking uses no number and nothing it names
// can go between the check and the write) and stores it with its lines under the company's next
// number (the record's own id is ignored) in one write transaction; the number. Nothing is
// written on failure: check_booking's errors, NotFound ("Company"), Conflict for rows the database
// refuses (a number drawn for them stays spent, see write_new_booking), Storage.
Result<std::int64_t> create_transaction(const Books& storage, const Transaction& booking, BookingRules rules = {});
// The same inside a write transaction the caller holds and commits, for a change that must commit
// the booking together with rows of its own (a confirmed draft and its status); see
// write_new_booking for what a refused row does to `db`, so the caller writes nothing into `db`
// before this. REQUIRES: `db` holds the write lock (begin_immediate).
Result<std::int64_t> create_transaction(storage::DbTransaction& db, const Transaction& booking,
                                        BookingRules rules = {});

// Deletes a booking through remove_booking (booking_writes.h) unless its period is closed
// (PeriodClosed with the stored booking's year and period) or a reversal names it (Conflict). A
// number that no booking has is not an error.
Result<void> remove_transaction(const Books& storage, std::string_view company_id, std::int64_t id);

// The same inside a write transaction the caller holds, for a change that removes several
// bookings at once; true when the company had booking `id`. The caller commits.
// REQUIRES: `db` holds the write lock (begin_immediate).
Result<bool> remove_booking_in_open_period(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

// The ledger account, or none.
Result<std::optional<LedgerAccount>> load_ledger_account(const Books& storage, std::string_view company_id,
                                                         std::string_view account_id);

}  // namespace mendavor::ledger
