// Creating one booking, the system's main road: convert it to the base currency, look for a
// near-identical earlier booking (unless the user insists), store it, run the posting checks and
// the approval rules.
//
//   booking.company_id = TRY(ctx.require_company_access(booking.company_id));
//   auto outcome = TRY(bookings::book_transaction(ctx.storage(), std::move(booking), force));
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "approvals/approval_engine.h"
#include "bookings/duplicate_search.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"
#include "posting_checks/warning.h"

namespace mendavor::bookings {

// The booking was stored under `id`.
struct CreatedBooking {
  std::int64_t id = 0;
  // The posting checks' findings, in check order; empty when the checks are switched off.
  std::vector<posting_checks::Warning> warnings;
  // The approval rules' outcome; empty when the approval engine failed.
  std::optional<approvals::CreateResult> approval;
  // Set only when the approval engine failed: whether the booking is still posted (false when it
  // was held for a person to look at, as it should be).
  std::optional<bool> posted_after_failure;
};

using BookingOutcome = std::variant<DuplicateWarning, CreatedBooking>;

// Books `booking` into `booking.company_id`, which the caller has checked (the effective company).
// Its own `id` is ignored. Steps, each ending the call on failure with nothing written:
//  1. currency::apply_base_currency (Validation "error.currency.rate_not_found|..." and others);
//  2. unless `force`, find_duplicate_candidates: any hit answers DuplicateWarning;
//  3. ledger::create_transaction (its Validation, NotBalanced, PeriodClosed, Storage errors).
// Then, with the booking stored (these never fail the call): the posting checks as the company's
// five switches say, and approvals::approve_new_booking, whose failure is logged and leaves the
// booking held, or says that it stays posted (`posted_after_failure`).
// `requester`: the acting user (recorded on the approval requests) and the mail key.
Result<BookingOutcome> book_transaction(const ledger::Books& storage, Transaction booking, bool force,
                                        const approvals::Requester& requester);

}  // namespace mendavor::bookings
