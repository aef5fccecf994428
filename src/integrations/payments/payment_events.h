// The integration_events rows of the payment providers: one row per listed object and state,
// inserted once (a row with the same integration, external id and event type stays as it is), and
// the draft columns of a paid payment or a paid-out settlement.
//
// Thread-safe: each insert borrows one pooled connection for its own statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "integrations/draft_builders.h"
#include "integrations/payments/payment_match.h"
#include "integrations/provider.h"
#include "integrations/suggested_booking.h"

namespace mendavor::integrations {

// The draft states of an event row (`match_status`).
inline constexpr std::string_view kPendingReview = "pending_review";
inline constexpr std::string_view kSettlementPendingBank = "settlement_pending_bank";

// The reason of a payout matched to its bank line; the reference is its detail.
inline constexpr std::string_view kSettlementBankReason = "match.reason.settlement_bank_reference";

// One event row. The draft columns stay NULL for an object that only records its state.
struct PaymentEventRow {
  std::string external_id;
  std::string event_type;
  std::string payload_json;
  std::optional<std::string> match_confidence;
  std::optional<std::string> match_reasons_json;
  std::optional<std::string> suggested_lines_json;
  std::optional<std::string> matched_invoice_id;
  std::optional<std::string> matched_relation_id;
  std::optional<std::string> match_status;
};

// Sets the draft columns of a paid payment: the match's confidence, reasons, invoice and
// relation, the draft, and "pending_review".
void set_payment_draft(PaymentEventRow& row, const MatchResult& match, const SuggestedBooking& draft);

// The payout draft of a settlement or payout whose bank line was found: confidence "high", the one
// reason settlement_bank_reference with the reference as detail, and build_payout_draft with
// `text` ("ref R1" for Mollie, "Stripe payout {descriptor}" for Stripe).
struct PayoutDraftColumns {
  std::string match_reasons_json;
  std::string suggested_lines_json;
};
PayoutDraftColumns payout_draft_columns(std::string_view provider_name, std::string_view payout_id,
                                        std::string_view reference, std::string_view text, const Decimal& amount,
                                        std::string_view date, const PayoutAccounts& accounts);
// The same columns set on a row, with "high" and "pending_review".
void set_payout_draft(PaymentEventRow& row, PayoutDraftColumns columns);

// Inserts the row for the context's integration and company under `provider` with a new random id
// and processed_at now (RFC 3339, UTC). True when inserted, false when the row existed already.
// Failure: Storage with the database's text; Crypto when no random id can be made.
IntegrationResult<bool> insert_payment_event(const SyncContext& context, std::string_view provider,
                                             const PaymentEventRow& row);

// Counts one insert in `outcome`: processed + 1 when the row was inserted, skipped + 1 when it
// existed already. Failure: the insert's own.
IntegrationResult<void> count_insert(IntegrationResult<bool> inserted, SyncOutcome& outcome);

}  // namespace mendavor::integrations
