// Update, delete, review mark and bulk actions of stored bookings.
#include "bookings/booking_changes.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "currency/base_currency.h"
#include "ledger/booking_check.h"
#include "ledger/booking_links.h"
#include "ledger/booking_service.h"
#include "ledger/booking_writes.h"
#include "ledger/period_guard.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"

namespace mendavor::bookings {
namespace {

std::string error_text(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

// The stored booking's period and date, or none when the company has no such booking.
template <class Db>
Result<std::optional<std::pair<std::int32_t, std::uint8_t>>> stored_period(Db& db, std::string_view company_id,
                                                                           std::int64_t id, Date& date) {
  auto row = TRY(db.fetch_optional(
      "SELECT fiscal_year, period_number, date FROM transactions WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<std::pair<std::int32_t, std::uint8_t>>{};
  auto year = TRY(row->int32("fiscal_year"));
  auto period = static_cast<std::uint8_t>(TRY(row->int32("period_number")));
  // A stored date that does not parse cannot name a period; the label still counts.
  date = parse_date(row->lenient_text("date").value_or("")).value_or(Date{});
  return std::optional(std::pair{year, period});
}

Result<void> replace_lines(storage::DbTransaction& db, const Transaction& booking) {
  TRY(db.execute("DELETE FROM transaction_lines WHERE company_id = ?1 AND transaction_id = ?2",
                 {booking.company_id, booking.id}));
  return ledger::insert_booking_lines(db, booking, booking.id);
}

// The currency column as booking storage writes it: "EUR" when the booking names none.
std::string stored_currency(const Transaction& booking) {
  return booking.currency.value_or("EUR");
}

}  // namespace

Result<void> modify_transaction(const ledger::Books& storage, const Transaction& booking) {
  // IMMEDIATE: the existence and period tests and the rewrite see the same state.
  auto db = TRY(storage.pool().begin_immediate());
  Date stored_date{};
  auto stored = TRY(stored_period(db, booking.company_id, booking.id, stored_date));
  if (!stored) return fail(DomainError::not_found("Transaction", std::to_string(booking.id)));
  // A changed booking would no longer be what its reversal takes back.
  TRY(ledger::require_not_reversed(db, booking.company_id, booking.id));
  // Moving a booking out of a closed period would change a closed period as much as moving one in.
  TRY(ledger::require_open_period(db, booking.company_id, stored->first, stored->second, stored_date));
  TRY(ledger::check_booking(db, booking));
  TRY(db.execute(
      "UPDATE transactions SET journal_id = ?3, description = ?4, period_number = ?5, fiscal_year = ?6, date = ?7, "
      "currency = ?8, exchange_rate = ?9, updated_at = datetime('now') WHERE company_id = ?1 AND id = ?2",
      {booking.company_id, booking.id, booking.journal_id, booking.description, booking.period_number,
       booking.fiscal_year, format_date(booking.date), stored_currency(booking), booking.exchange_rate}));
  TRY(replace_lines(db, booking));
  TRY(ledger::drop_tags_of_missing_lines(db, booking.company_id, booking.id));
  TRY(db.commit());
  return {};
}

Result<std::optional<approvals::CreateResult>> update_booking(const ledger::Books& storage, Transaction booking,
                                                              const approvals::Requester& requester) {
  TRY(currency::apply_base_currency(storage.pool(), booking));
  TRY(modify_transaction(storage, booking));
  // The anomaly list judges the changed booking afresh; a failure only leaves old dismissals.
  (void)storage.pool().execute("DELETE FROM anomaly_dismissals WHERE company_id = ?1 AND transaction_id = ?2",
                               {booking.company_id, booking.id});
  auto approval =
      approvals::reevaluate_approval_rules(storage.pool(), booking.company_id, booking.id, booking, requester);
  if (!approval) {
    log::error("approval reeval error on tx {}: {}", booking.id, approval.error().message);
    return std::optional<approvals::CreateResult>{};
  }
  return std::optional(*approval);
}

Result<std::vector<std::int64_t>> delete_booking(const ledger::Books& storage, std::string_view company_id,
                                                 std::int64_t id, std::span<const std::int64_t> deleted_too) {
  auto db = TRY(storage.pool().begin_immediate());
  TRY(ledger::require_booking(db, company_id, id));
  std::vector<std::int64_t> removed;
  // A reversal that goes too goes first: its booking is then no longer reversed.
  for (std::int64_t reversal : TRY(ledger::reversals_of(db, company_id, id))) {
    if (std::ranges::find(deleted_too, reversal) == deleted_too.end()) continue;
    if (TRY(ledger::remove_booking_in_open_period(db, company_id, reversal))) removed.push_back(reversal);
  }
  if (TRY(ledger::remove_booking_in_open_period(db, company_id, id))) removed.push_back(id);
  TRY(db.commit());
  return removed;
}

bool is_review_status(std::string_view status) {
  return status == "open" || status == "question" || status == "approved";
}

ReviewMark make_review_mark(std::string status, std::optional<std::string> note,
                            const std::optional<std::string>& actor) {
  ReviewMark mark{std::move(status), std::move(note), std::nullopt, std::nullopt};
  if (mark.status != "open") {
    mark.reviewed_at = clock::now_rfc3339();
    mark.reviewed_by = actor.value_or("system");
  }
  return mark;
}

Result<std::int64_t> write_review_mark(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                       const ReviewMark& mark) {
  return pool.execute(
      "UPDATE transactions SET review_status = ?3, review_note = ?4, reviewed_at = ?5, reviewed_by = ?6 "
      "WHERE company_id = ?1 AND id = ?2",
      {company_id, id, mark.status, mark.note, mark.reviewed_at, mark.reviewed_by});
}

Result<void> review_booking(storage::Pool& pool, std::string_view company_id, std::int64_t id, const ReviewMark& mark) {
  if (TRY(write_review_mark(pool, company_id, id, mark)) == 0) {
    return fail(DomainError::not_found("Transaction", std::to_string(id)));
  }
  return {};
}

Result<void> check_bulk_request(std::size_t id_count, std::string_view action) {
  if (id_count == 0) return fail(DomainError::validation("error.bulk.no_ids"));
  if (id_count > kMaxBulkIds)
    return fail(DomainError::validation(fmt::format("error.bulk.too_many|max={}", kMaxBulkIds)));
  if (action != "open" && action != "question" && action != "approve" && action != "delete") {
    return fail(DomainError::validation("error.bulk.invalid_action"));
  }
  return {};
}

namespace {

// Each id with the others as the bookings deleted too, so that a booking and its reversal named
// together both go; an id removed already by this request (with its booking, or repeated)
// succeeds again.
BulkOutcome bulk_delete(const ledger::Books& storage, std::string_view company_id, std::span<const std::int64_t> ids) {
  BulkOutcome outcome;
  std::unordered_set<std::int64_t> removed;
  for (std::int64_t id : ids) {
    if (removed.contains(id)) {
      outcome.succeeded.push_back(id);
    } else if (auto deleted = delete_booking(storage, company_id, id, ids); deleted) {
      removed.insert(deleted->begin(), deleted->end());
      outcome.succeeded.push_back(id);
    } else if (deleted.error().is(DomainError::Kind::NotFound)) {
      outcome.failed.push_back({id, "not_found"});
    } else {
      outcome.failed.push_back({id, deleted.error().message()});
    }
  }
  return outcome;
}

}  // namespace

BulkOutcome apply_bulk_action(const ledger::Books& storage, std::string_view company_id,
                              std::span<const std::int64_t> ids, std::string_view action,
                              const std::optional<std::string>& note, const std::optional<std::string>& actor) {
  if (action == "delete") return bulk_delete(storage, company_id, ids);
  BulkOutcome outcome;
  // One time and one actor for the whole request.
  const ReviewMark mark = make_review_mark(action == "approve" ? "approved" : std::string(action), note, actor);
  for (std::int64_t id : ids) {
    auto changed = write_review_mark(storage.pool(), company_id, id, mark);
    if (!changed) {
      outcome.failed.push_back({id, error_text(changed.error())});
    } else if (*changed == 0) {
      outcome.failed.push_back({id, "not_found"});
    } else {
      outcome.succeeded.push_back(id);
    }
  }
  return outcome;
}

}  // namespace mendavor::bookings
