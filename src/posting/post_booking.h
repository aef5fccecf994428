// The posting road: every route that writes a booking takes it, so that a booking is converted,
// checked, searched for repeats, written, checked after posting and put to the approval rules the
// same way wherever it comes from; which steps a source takes is its row in posting_sources.h.
//
//   auto outcome = TRY(posting::post_booking(ctx.storage(), std::move(booking), posting::Source::Journal,
//                                            force, requester));
//
// A source that writes rows of its own with the booking holds the write transaction itself:
//
//   TRY(posting::prepare(pool, booking, source));
//   auto db = TRY(pool.begin_immediate());
//   auto written = TRY(posting::write(db, booking, source, force));  // a warning: abandon db
//   ... its own rows ...;
//   TRY(db.commit());
//   auto posted = posting::finish(pool, id, booking, source, requester);
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"
#include "posting/duplicate_search.h"
#include "posting/posting_sources.h"
#include "posting_checks/warning.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::posting {

// The booking was stored under `id`.
struct Posted {
  std::int64_t id = 0;
  // The posting checks' findings, in check order; empty when the source takes no posting checks
  // or the company switched them off.
  std::vector<posting_checks::Warning> warnings;
  // The approval rules' outcome; empty when the engine failed or the source takes no approval.
  std::optional<approvals::CreateResult> approval;
  // Set only when the approval engine failed: whether the booking is still posted (false when it
  // was held for a person to look at, as it should be).
  std::optional<bool> posted_after_failure;
};

using PostOutcome = std::variant<DuplicateWarning, Posted>;

// Before the write transaction: the base-currency conversion of a source that converts
// (currency::apply_base_currency: Validation "error.currency.rate_not_found|..." and others).
Result<void> prepare(storage::Pool& pool, Transaction& booking, Source source);

// Inside the write transaction the caller holds: ledger::create_transaction (the shared check,
// with the source's rules, then the write under the company's next number), then, for a source
// that answers a repeat with a warning and unless `force`, the near-duplicate search in the same
// transaction, the new booking left out. A hit gives the warning and the caller abandons `db`,
// which takes the booking back: the booking is checked once, and a booking that cannot be written
// gets its refusal rather than a warning. Else the new booking's number. Failure: those of
// create_transaction (nothing written; see write_new_booking for a refused row), Storage.
// REQUIRES: `db` holds the write lock (begin_immediate).
Result<std::variant<DuplicateWarning, std::int64_t>> write(storage::DbTransaction& db, const Transaction& booking,
                                                           Source source, bool force);

// The write of a source that finds its repeats by a key of its own or over the whole request
// (its repeat answer is not Warning): ledger::create_transaction with the source's rules; the
// number. REQUIRES: as for write, and steps_of(source).repeat != RepeatAnswer::Warning.
Result<std::int64_t> write_keyed(storage::DbTransaction& db, const Transaction& booking, Source source);

// After the commit, never failing the call: the posting checks and the approval rules as the
// source's row says (approvals::approve_new_booking logs a failing engine and holds the booking,
// or says that it stays posted).
Posted finish(storage::Pool& pool, std::int64_t id, const Transaction& booking, Source source,
              const approvals::Requester& requester);

// prepare, write in a write transaction of its own, finish. `booking.company_id` is the effective
// company the caller has checked; the booking's own id is ignored.
Result<PostOutcome> post_booking(const ledger::Books& storage, Transaction booking, Source source, bool force,
                                 const approvals::Requester& requester);

}  // namespace mendavor::posting
