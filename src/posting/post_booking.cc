// The posting road.
#include "posting/post_booking.h"

#include "currency/base_currency.h"
#include "ledger/booking_service.h"
#include "posting_checks/posting_check.h"
#include "storage/pool.h"

namespace mendavor::posting {

// Changes the booking in place, so it has to run before write(), which stores the booking as it
// then stands.
Result<void> prepare(storage::Pool& pool, Transaction& booking, Source source) {
  if (steps_of(source).base_currency) TRY(currency::apply_base_currency(pool, booking));
  return {};
}

// Inserts first and searches afterwards in the same transaction, passing the new id so the booking
// does not find itself. When a warning comes back, the new row is still pending in `db`: the
// caller must drop the transaction without committing.
Result<std::variant<DuplicateWarning, std::int64_t>> write(storage::DbTransaction& db, const Transaction& booking,
                                                           Source source, bool force) {
  const SourceSteps& steps = steps_of(source);
  const std::int64_t id = TRY(ledger::create_transaction(db, booking, steps.rules));
  if (!force && steps.repeat == RepeatAnswer::Warning) {
    auto candidates = TRY(find_duplicate_candidates(db, booking, id));
    if (!candidates.empty()) return DuplicateWarning{std::move(candidates)};
  }
  return id;
}

// Takes the source's rules as write() does but runs no duplicate search, so its result is always
// an id or an error.
Result<std::int64_t> write_keyed(storage::DbTransaction& db, const Transaction& booking, Source source) {
  return ledger::create_transaction(db, booking, steps_of(source).rules);
}

// Works on the pool with a booking that post_booking has already committed. It returns a plain
// Posted, so nothing here turns a stored booking into an error.
Posted finish(storage::Pool& pool, std::int64_t id, const Transaction& booking, Source source,
              const approvals::Requester& requester) {
  const SourceSteps& steps = steps_of(source);
  Posted posted{.id = id};
  if (steps.posting_checks) {
    auto checks = posting_checks::enabled_checks(posting_checks::read_posting_checks_config(pool, booking.company_id));
    posted.warnings = posting_checks::run_posting_checks(checks, {pool, booking.company_id, booking, id});
  }
  if (steps.approval) {
    auto approval = approvals::approve_new_booking(pool, booking.company_id, id, booking, requester);
    posted.approval = approval.result;
    posted.posted_after_failure = approval.posted_after_failure;
  }
  return posted;
}

Result<PostOutcome> post_booking(const ledger::Books& storage, Transaction booking, Source source, bool force,
                                 const approvals::Requester& requester) {
  storage::Pool& pool = storage.pool();
  TRY(prepare(pool, booking, source));
  std::int64_t id = 0;
  {
    // This scope ends the transaction before finish() goes to the pool. Taking the write lock at
    // the start keeps other writers out between the insert, the duplicate search and the commit.
    auto db = TRY(pool.begin_immediate());
    auto written = TRY(write(db, booking, source, force));
    if (auto* warning = std::get_if<DuplicateWarning>(&written)) return std::move(*warning);  // db takes it back
    id = std::get<std::int64_t>(written);
    TRY(db.commit());
  }
  return finish(pool, id, booking, source, requester);
}

}  // namespace mendavor::posting
