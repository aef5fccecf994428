// Confirming an integration draft: the booking proposed by a fetched event (a "pending_review"
// row of integration_events with its SuggestedBooking) becomes a real booking in a journal, under
// the company's approval rules, and the draft is marked with the booking's id.
//
// The one confirm for every caller: the draft review route (a journal chosen by the user, status
// "confirmed") and the auto-confirm pass after a sync (the integration's sync journal, status
// "auto_booked"). The booking and the draft's new status are one commit, and the status is
// written only while the draft is still "pending_review", so a confirm by hand and the auto pass
// racing over one draft book it once. When the booking is deleted later, the draft waits in
// "pending_review" again (ledger/booking_links.h). Thread-safe; takes no lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "approvals/approval_engine.h"
#include "core/records.h"
#include "integrations/integration_error.h"
#include "integrations/suggested_booking.h"
#include "ledger/books.h"

namespace mendavor::integrations {

struct ConfirmOutcome {
  std::string draft_id;
  std::int64_t transaction_id = 0;
  // Set only when the approval engine failed: whether the booking is still posted.
  std::optional<bool> posted_after_failure;
  friend bool operator==(const ConfirmOutcome&, const ConfirmOutcome&) = default;
};

// Books draft `draft_id` of company `company_id` into `journal_override` (none: the sync journal
// of the draft's integration) and marks it "auto_booked" when `auto_booked`, else "confirmed",
// with transaction_id the booking's id as decimal text. The booking is dated, described and lined
// as the suggestion says (to_journal_line), in the company's fiscal period holding the date (the
// calendar year and month where the company has none). Then the approval rules run on it for
// `requester`: a hard rule holds it; a failing engine holds it too, and the confirm still succeeds.
//
// Failure, nothing written: NotFound (the draft id) when the company has no such draft; Config
// "draft not in pending_review state" (also when another confirm booked it meanwhile), "no valid
// booking suggestion", "suggestion has unresolved issues: {issues joined by ', '}", "no journal
// configured", "invalid date {stored date}", "zero-amount line", and the booking's refusals as
// map_journal_error gives them; Storage.
IntegrationResult<ConfirmOutcome> confirm_draft(const ledger::Books& storage, std::string_view company_id,
                                                std::string_view draft_id,
                                                const std::optional<std::string>& journal_override, bool auto_booked,
                                                const approvals::Requester& requester);

// The booking line of suggestion line `line_nr` (from 1) dated `date`: the debit side when debit
// is above zero, else the credit side when credit is above zero, else Config "zero-amount line".
// matched_transaction_id becomes both doc_ref and invoice_ref.
IntegrationResult<TransactionLine> to_journal_line(std::int64_t line_nr, const SuggestedLine& line, const Date& date);

// The stored suggestion, or none when the column is null or does not read as a SuggestedBooking.
std::optional<SuggestedBooking> read_stored_suggestion(const std::optional<std::string>& text);

// The suggestion, or Config "no valid booking suggestion".
IntegrationResult<SuggestedBooking> require_suggestion(std::optional<SuggestedBooking> suggestion);

// A booking's refusal as the confirm reports it, after the WARN line "confirm_draft journal
// error: {display text}": Validation -> Config with its text; PeriodClosed -> Config "period
// closed"; NotBalanced -> Config "transaction not balanced"; anything else -> Storage with the
// display text.
IntegrationError map_journal_error(const DomainError& error);

}  // namespace mendavor::integrations
