// Changing and removing stored bookings: the update of a whole booking with the re-run of the
// approval rules, the delete, and the review mark with its bulk form.
//
//   booking.company_id = TRY(ctx.require_company_access(booking.company_id));
//   auto approval = TRY(bookings::update_booking(ctx.storage(), std::move(booking)));
//
// No JSON and no HTTP here. Thread-safe (the pool is); no lock is held across calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::bookings {

// --- update ----------------------------------------------------------------------------------

// Validates `booking` and writes it over the stored booking of the same company and number (the
// header but `reverses_id`, and all lines replaced; the dimension tags of line numbers it no
// longer has go), in one write transaction that first checks that the booking exists, that no
// reversal names it and that neither its stored period nor its new one is closed.
// Failure, with nothing written: Validation / NotBalanced (validate_transaction);
// NotFound("Transaction", number); Conflict "error.booking.reversed|id={id}&reversal_id={reversal}";
// PeriodClosed (the stored period first); Storage.
Result<void> modify_transaction(const ledger::Books& storage, const Transaction& booking);

// The whole update of a booking whose company the caller has checked: base currency, then
// modify_transaction, then the booking's anomaly dismissals are dropped (a failure there is
// ignored) and the approval rules re-run (approvals::reevaluate_approval_rules, with `requester`
// recorded on the new requests). Answers their outcome, or nothing when the re-run failed (logged
// at error level as "approval reeval error on tx {id}: {text}"; the update stands, held).
// Failure: those of apply_base_currency and modify_transaction, with nothing written.
Result<std::optional<approvals::CreateResult>> update_booking(const ledger::Books& storage, Transaction booking,
                                                              const approvals::Requester& requester);

// --- delete ----------------------------------------------------------------------------------

// Deletes the booking with its lines and cancels its pending approval requests ("auto: tx
// verwijderd"), in one write transaction; what recorded it as booked returns to "not booked" (its
// staged bank line is unbooked again, its documents stay unattached: ledger/booking_links.h).
// A booking that a reversal names stays, unless `deleted_too` holds that reversal: then the
// reversal goes first, in the same transaction. The numbers removed, reversals first. Failure,
// with nothing changed: NotFound("Transaction", id) when the company has no booking `id`;
// PeriodClosed with the period of a booking that would go; Conflict
// "error.booking.reversed|id={id}&reversal_id={reversal}"; Storage.
Result<std::vector<std::int64_t>> delete_booking(const ledger::Books& storage, std::string_view company_id,
                                                 std::int64_t id, std::span<const std::int64_t> deleted_too = {});

// --- review ----------------------------------------------------------------------------------

// The values a review mark writes: "open" clears `reviewed_at` and `reviewed_by`.
struct ReviewMark {
  std::string status;  // "open", "question" or "approved"
  std::optional<std::string> note;
  std::optional<std::string> reviewed_at;
  std::optional<std::string> reviewed_by;
};

// True for "open", "question" and "approved" (exact case).
bool is_review_status(std::string_view status);

// The mark for `status` set now by `actor` (the acting user, "system" when there is none).
// REQUIRES: is_review_status(status).
ReviewMark make_review_mark(std::string status, std::optional<std::string> note,
                            const std::optional<std::string>& actor);

// Writes the mark on booking `id` of `company_id`; nothing else of the booking changes. The number
// of rows changed (0 when there is no such booking). Failure: Storage.
Result<std::int64_t> write_review_mark(storage::Pool& pool, std::string_view company_id, std::int64_t id,
                                       const ReviewMark& mark);

// Sets the mark. Failure: NotFound("Transaction", number) when the company has no such booking;
// Storage.
Result<void> review_booking(storage::Pool& pool, std::string_view company_id, std::int64_t id, const ReviewMark& mark);

// --- bulk actions ----------------------------------------------------------------------------

inline constexpr std::size_t kMaxBulkIds = 500;

struct BulkFailure {
  std::int64_t id = 0;
  std::string error;
  friend bool operator==(const BulkFailure&, const BulkFailure&) = default;
};

struct BulkOutcome {
  std::vector<std::int64_t> succeeded;
  std::vector<BulkFailure> failed;
};

// The refusals of a bulk request as a whole, in this order: Validation "error.bulk.no_ids",
// "error.bulk.too_many|max=500", "error.bulk.invalid_action" (the actions are "open",
// "question", "approve" and "delete", exact case).
Result<void> check_bulk_request(std::size_t id_count, std::string_view action);

// Applies a checked action to each id in order, one change at a time (a failed id never undoes
// the ones before it). Review actions write one mark (one time, one actor) for all ids: an id
// without booking fails with "not_found". "delete" goes through delete_booking, each id with
// the others as `deleted_too`, so a booking and its reversal named together both go (an id
// already removed with its booking succeeds); a missing booking fails with "not_found", a closed
// period or a reversal left standing with the error's display text.
BulkOutcome apply_bulk_action(const ledger::Books& storage, std::string_view company_id,
                              std::span<const std::int64_t> ids, std::string_view action,
                              const std::optional<std::string>& note, const std::optional<std::string>& actor);

}  // namespace mendavor::bookings
