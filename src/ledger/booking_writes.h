// Writing a booking's rows inside a database transaction the caller holds; shared by the journal
// store and the booking service, which adds its period check to the same transaction.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ledger {

// The currency a booking's row records: its own, else the base currency.
std::string_view currency_or_base(const Transaction& booking);

// Inserts the booking row under `id` and every line (line numbers as given).
Result<void> insert_booking_rows(storage::DbTransaction& db, const Transaction& booking, std::int64_t id);
// Inserts every line of the booking under the number `id` (its row exists already).
Result<void> insert_booking_lines(storage::DbTransaction& db, const Transaction& booking, std::int64_t id);

// Draws the company's next booking number inside `db`: NotFound("Company", id) when the company
// does not exist (nothing drawn); Storage. The number is spent only when the caller commits, so a
// change that writes several bookings and must leave nothing on failure draws with this and
// writes with insert_booking_rows, abandoning the whole transaction on any error.
// REQUIRES: `db` holds the write lock (begin_immediate), so no other writer draws meanwhile.
Result<std::int64_t> draw_booking_number(storage::DbTransaction& db, std::string_view company_id);

// Draws `count` (> 0) consecutive booking numbers at once inside `db`, for a change that writes
// many bookings in one transaction (the audit-file import); the first of them. The same failures
// and requirements as draw_booking_number.
Result<std::int64_t> draw_booking_numbers(storage::DbTransaction& db, std::string_view company_id, std::int64_t count);

// Draws the company's next booking number inside `db` and writes the booking under it, so that
// a booking is one commit together with its number. NotFound("Company", id) when the company
// does not exist (nothing drawn). When the rows are refused (a duplicate line number, say), they
// are undone and `db` is committed at once, so the drawn number stays spent: numbers only grow,
// and a failed write never hands its number out again. Whatever the caller wrote in `db` before
// is committed with it, so callers write nothing there that must not outlive a refused booking.
// REQUIRES: `db` holds the write lock (begin_immediate), so no other writer draws meanwhile.
Result<std::int64_t> write_new_booking(storage::DbTransaction& db, const Transaction& booking);

// Removes a booking inside `db`, unless a reversal names it (the Conflict of
// require_not_reversed, booking_links.h): its pending approval requests are cancelled ("auto: tx
// verwijderd": a request about a booking that no longer exists can never be decided sensibly),
// what recorded it as booked returns to "not booked" (release_booking_links), then the booking
// row goes, and with it (by the schema's cascades) its lines, anomaly dismissals, dimension tags
// and revaluation records. A number that names no booking changes nothing. No period check here:
// the caller decides whether the booking may go. Failure: Conflict; Storage.
Result<void> remove_booking(storage::DbTransaction& db, std::string_view company_id, std::int64_t id);

// The statement that increments the company's counter and returns the new value.
inline constexpr std::string_view kDrawTransactionNumberSql =
    "INSERT INTO sequences (company_id, name, value) VALUES (?1, 'transaction_id', 1) "
    "ON CONFLICT(company_id, name) DO UPDATE SET value = value + 1 RETURNING value";

}  // namespace mendavor::ledger
