// The booking services between the API and the stores: create and remove a booking with the
// closed-period rule, and read one ledger account.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::ledger {

// The routes write bookings through ledger::create_booking, which adds the books' own rules
// (what the booking names exists, amounts, year and period) to these.
//
// Validates the booking (core/validation.h), refuses it with PeriodClosed when its period — the
// one it is labelled with, or the one its date falls in — is closed, and stores it with its lines
// under the company's next number, drawn in the same write transaction (one commit). The period
// is checked under the write lock, so a period closed meanwhile still stops the booking. Nothing
// is written on failure (but a number drawn for rows that were then refused stays spent).
Result<std::int64_t> create_transaction(const Books& storage, const Transaction& booking);

// The same rules inside a write transaction the caller holds, for a change that must commit the
// booking together with rows of its own (a confirmed draft and its status). The caller commits;
// on failure it abandons `db`, except that rows refused after the number was drawn commit `db`
// at once (see write_new_booking), so the caller writes nothing into `db` before this.
// REQUIRES: `db` holds the write lock (begin_immediate).
Result<std::int64_t> create_transaction(storage::DbTransaction& db, const Transaction& booking);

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
