// The booking-creation flow.
#include "bookings/book_transaction.h"

#include "currency/base_currency.h"
#include "ledger/booking_check.h"
#include "ledger/booking_service.h"
#include "posting_checks/posting_check.h"
#include "storage/pool.h"

namespace mendavor::bookings {

Result<BookingOutcome> book_transaction(const ledger::Books& storage, Transaction booking, bool force,
                                        const approvals::Requester& requester) {
  storage::Pool& pool = storage.pool();
  TRY(currency::apply_base_currency(pool, booking));
  if (!force) {
    // A booking that cannot be written gets its refusal, not a warning about an earlier one.
    TRY(ledger::check_booking(pool, booking));
    auto candidates = TRY(find_duplicate_candidates(pool, booking));
    if (!candidates.empty()) return DuplicateWarning{std::move(candidates)};
  }
  CreatedBooking created;
  created.id = TRY(ledger::create_transaction(storage, booking));

  auto checks = posting_checks::enabled_checks(posting_checks::read_posting_checks_config(pool, booking.company_id));
  created.warnings = posting_checks::run_posting_checks(checks, {pool, booking.company_id, booking, created.id});

  auto approval = approvals::approve_new_booking(pool, booking.company_id, created.id, booking, requester);
  created.approval = approval.result;
  created.posted_after_failure = approval.posted_after_failure;
  return created;
}

}  // namespace mendavor::bookings
