// Booking reviewed bank lines: each entry becomes one booking in the requested journal (the bank
// line, then its counter line or one line per split invoice), checked like every booking
// (balance, accounts, closed periods), stored together with the mark on its staged line, and then
// put before the approval rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// One part of a split bank line: an invoice and its share of the amount (decimal text).
struct BookEntrySplit {
  std::string invoice_ref;
  std::string amount;
};

// One reviewed bank line. `date`, `amount`, `credit_debit` and `description` are the texts the
// import or the staging list gave: they find the staged line again.
struct BookEntry {
  std::string date;
  std::string amount;
  std::string credit_debit;  // exactly "Credit": a receipt; anything else: a payment
  std::string description;
  std::string counter_account_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  std::optional<std::vector<BookEntrySplit>> splits;
};

struct BookRequest {
  std::optional<std::string> company_id;
  std::string journal_id;
  std::string bank_account_id;
  std::int32_t fiscal_year = 0;
  std::vector<BookEntry> entries;
};

// The booking of one entry in `company_id` (not yet stored): year the request's, period 0 until
// book_staged_lines gives it the company's period of its date (ledger::booking_period_of). Failure:
// Import "Invalid date: {reason}", "Invalid amount: {reason}"; Validation "Invalid
// split[{i}].amount '{text}': {reason}", "Som van splits ({sum}) klopt niet met bank-regel bedrag
// ({amount})" when the splits do not add up to the amount exactly.
Result<Transaction> booking_of_entry(std::string_view company_id, const BookRequest& request, const BookEntry& entry);

// What a request booked: the bookings stored, and those on which the approval engine failed
// (held, or still posted as `is_posted` says).
struct BookedLines {
  std::int64_t count = 0;
  std::vector<approvals::EngineFailure> approval_failures;
};

// Books the entries one after another in `company_id` (checked by the caller) and gives what it
// booked. Unless `force`, a request of which an entry's staged lines are all booked
// already, or an entry without staged lines repeats a stored booking of its day, journal and
// description (posting::find_repeated_booking), books nothing (the request, or a part of it, was
// sent before): Conflict
// ledger::already_booked naming those entries and their bookings (409). Per entry, in one write
// transaction: the company's staged lines with the entry's texts are looked up (the first staged
// under the entry's dedup hash and its repeats, equal lines of one statement); when none is
// unbooked and the first is "booked" already, the entry is skipped and not counted (booked
// meanwhile by another request; with `force` it is booked, its staged line left as it is); else the booking is
// validated, refused in a closed period, stored under the next number, and the first unbooked one of those lines is
// marked "booked" with it, so that equal lines are booked one by one. After the commit the approval rules run
// (approvals::approve_new_booking: a failure holds the booking, or it is listed as still posted). Every entry is built
// and passes the booking check (its journal, accounts and relations looked up, a refusal naming the entry:
// "entries[2].lines[1].account_id"; its amounts, year and open period; a date the company's calendar puts outside the
// request's year is refused with error.booking.date_outside_fiscal_year) before the first is booked, so a refused
// request books nothing; only a change made meanwhile by another request (a period closed) can end the call with the
// entries before it booked. Thread-safe: two calls booking the same staged line store it once. `requester` is the
// acting user, recorded on the approval requests of the bookings.
Result<BookedLines> book_staged_lines(storage::Pool& pool, std::string_view company_id, const BookRequest& request,
                                      bool force, const approvals::Requester& requester);

}  // namespace mendavor::bank
