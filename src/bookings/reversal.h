// Reversing a booking (storno): a new booking that mirrors every line with the sides swapped,
// dated today (UTC) and pointing at the original through `reverses_id`. The original is never
// changed; it counts as reversed while a booking of its company names it in `reverses_id`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::bookings {

struct Reversal {
  std::int64_t original_id = 0;
  std::int64_t reversal_id = 0;
  Date date{};
  std::string reason;  // the reversal's description as stored
  // Set only when the approval engine failed on the reversal: whether it is still posted.
  std::optional<bool> posted_after_failure;
};

// The description of a reversal: `reason` as sent when it holds a character that is not white
// space, else "Storno van boeking #{original id}".
std::string reversal_description(std::int64_t original_id, const std::optional<std::string>& reason);

// The reversal of `original` booked on `day`: journal, currency and exchange rate of the original;
// period the month of `day`, year its year; each line copied (amounts, base amounts, references)
// with the other side, "Storno — {description}" and `day` as its date.
Transaction build_reversal(const Transaction& original, const std::optional<std::string>& reason, const Date& day);

// Books the reversal of booking `id` of `company_id` (checked by the caller), dated today in UTC,
// then runs the approval rules on it (their outcome does not change the answer; a failing engine
// holds the reversal), then writes the audit entries of both bookings ("reverse" on the original,
// "reversed_from" on the reversal). No validation, posting check or duplicate search.
// Failure, with nothing written: NotFound("Transaction", id); Validation
// "error.cannot_reverse_reversal" when the booking is itself a reversal, "error.already_reversed"
// when a reversal of it exists (also one stored at the same moment: the tests and the insert are
// one write transaction); Conflict "error.booking.not_posted|id=N" when an approval rule holds the
// booking back (pending or rejected: it was never in the books, so no storno may take it out);
// PeriodClosed when today's period is closed; Storage.
Result<Reversal> reverse_transaction(const ledger::Books& storage, std::string_view company_id, std::int64_t id,
                                     const std::optional<std::string>& reason, const approvals::Requester& requester);

}  // namespace mendavor::bookings
