// Reversal of a booking.
#include "bookings/reversal.h"

#include <fmt/format.h>

#include "core/clock.h"
#include "core/validation.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "storage/audit_log.h"
#include "storage/pool.h"

namespace mendavor::bookings {
namespace {

constexpr std::string_view kCountReversalsSql =
    "SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND reverses_id = ?2";
constexpr std::string_view kPostedSql = "SELECT is_posted FROM transactions WHERE company_id = ?1 AND id = ?2";

// The booking can be reversed: it is still there, nothing reverses it yet, and it is in the books.
// A booking that an approval rule holds back (is_posted 0, also after a rejection) was never
// posted, so a storno of it would take out of the books what was never put in.
template <class Db>
Result<void> check_reversible(Db& db, std::string_view company_id, std::int64_t id) {
  auto booking = TRY(db.fetch_optional(kPostedSql, {company_id, id}));
  if (!booking) return fail(DomainError::not_found("Transaction", std::to_string(id)));
  if (TRY(db.fetch_int(kCountReversalsSql, {company_id, id})) > 0) {
    return fail(DomainError::validation("error.already_reversed"));
  }
  if (booking->lenient_int64("is_posted").value_or(1) == 0) {
    return fail(DomainError::conflict(
        fmt::format("error.booking.not_posted|id={}", id),
        fmt::format("Booking {} is held for approval and not posted: there is nothing to reverse until it is "
                    "approved (change or delete it instead)",
                    id)));
  }
  return {};
}

}  // namespace

std::string reversal_description(std::int64_t original_id, const std::optional<std::string>& reason) {
  if (reason && !is_blank(*reason)) return *reason;
  return fmt::format("Storno van boeking #{}", original_id);
}

Transaction build_reversal(const Transaction& original, const std::optional<std::string>& reason, const Date& day) {
  Transaction reversal;
  reversal.company_id = original.company_id;
  reversal.journal_id = original.journal_id;
  reversal.description = reversal_description(original.id, reason);
  reversal.date = day;  // its fiscal year and period are the company's calendar's (label_by_date)
  reversal.currency = original.currency;
  reversal.exchange_rate = original.exchange_rate;
  reversal.reverses_id = original.id;
  reversal.lines.reserve(original.lines.size());
  for (const TransactionLine& line : original.lines) {
    TransactionLine mirrored = line;
    mirrored.debit_credit = opposite(line.debit_credit);
    mirrored.description = fmt::format("Storno — {}", line.description);
    mirrored.effective_date = day;
    reversal.lines.push_back(std::move(mirrored));
  }
  return reversal;
}

Result<Reversal> reverse_transaction(const ledger::Books& storage, std::string_view company_id, std::int64_t id,
                                     const std::optional<std::string>& reason, const approvals::Requester& requester) {
  auto original = TRY(storage.get_transaction(company_id, id));
  if (!original) return fail(DomainError::not_found("Transaction", std::to_string(id)));
  if (original->reverses_id) return fail(DomainError::validation("error.cannot_reverse_reversal"));
  // Checked before a number is drawn, so the usual refusals use no number.
  TRY(check_reversible(storage.pool(), company_id, id));
  Transaction reversal = build_reversal(*original, reason, clock::today_utc());
  TRY(ledger::label_by_date(storage.pool(), reversal));
  TRY(posting::prepare(storage.pool(), reversal, posting::Source::Reversal));

  std::int64_t reversal_id = 0;
  {
    // IMMEDIATE: the write lock is taken before the tests, so a second reversal of the same booking
    // waits here and then finds this one, and a booking held meanwhile is found held. The number is
    // drawn in the same transaction.
    auto db = TRY(storage.pool().begin_immediate());
    TRY(check_reversible(db, company_id, id));
    reversal_id = TRY(posting::write_keyed(db, reversal, posting::Source::Reversal));
    TRY(db.commit());
  }

  auto posted = posting::finish(storage.pool(), reversal_id, reversal, posting::Source::Reversal, requester);
  storage::insert_audit_log(storage.pool(), company_id, "reverse", "transaction", std::to_string(id),
                            fmt::format("Storno geboekt als #{}: {}", reversal_id, reversal.description));
  storage::insert_audit_log(storage.pool(), company_id, "reversed_from", "transaction", std::to_string(reversal_id),
                            fmt::format("Draait boeking #{} terug", id));
  return Reversal{id, reversal_id, reversal.date, reversal.description, posted.posted_after_failure};
}

}  // namespace mendavor::bookings
