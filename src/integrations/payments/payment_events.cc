// The payment providers' event rows.
#include "integrations/payments/payment_events.h"

#include "core/clock.h"
#include "crypto/random.h"
#include "integrations/integration_store.h"
#include "storage/pool.h"

namespace mendavor::integrations {

// Prepares event rows and writes them. A setter fills the draft columns of a row in memory,
// insert_payment_event stores the row as it stands at that moment, and its answer goes to
// count_insert for the tally. A setter called after the insert therefore changes nothing in the
// database.
void set_payment_draft(PaymentEventRow& row, const MatchResult& match, const SuggestedBooking& draft) {
  row.match_confidence = std::string(confidence_name(match.confidence));
  row.match_reasons_json = write_match_reasons_json(match.reasons);
  row.suggested_lines_json = serialize_suggested_booking(draft);
  row.matched_invoice_id = match.matched_invoice_id;
  row.matched_relation_id = match.matched_relation_id;
  row.match_status = std::string(kPendingReview);
}

// The text goes into the draft, while the reference goes only into the reason, so the two may
// differ.
PayoutDraftColumns payout_draft_columns(std::string_view provider_name, std::string_view payout_id,
                                        std::string_view reference, std::string_view text, const Decimal& amount,
                                        std::string_view date, const PayoutAccounts& accounts) {
  const SuggestedBooking draft = build_payout_draft(provider_name, payout_id, text, amount, date, accounts);
  return {write_match_reasons_json({{std::string(kSettlementBankReason), std::string(reference)}}),
          serialize_suggested_booking(draft)};
}

// The matched invoice and relation are not touched and keep what the row held before.
void set_payout_draft(PaymentEventRow& row, PayoutDraftColumns columns) {
  row.match_confidence = std::string(confidence_name(MatchConfidence::High));
  row.match_reasons_json = std::move(columns.match_reasons_json);
  row.suggested_lines_json = std::move(columns.suggested_lines_json);
  row.match_status = std::string(kPendingReview);
}

IntegrationResult<bool> insert_payment_event(const SyncContext& context, std::string_view provider,
                                             const PaymentEventRow& row) {
  // The id is made before the statement runs, so a failure here writes nothing. It is new on each
  // call and so cannot reveal a repeated event; that is left to the table's uniqueness rule.
  auto id = crypto::new_uuid_v4();
  if (!id) return fail(IntegrationError::crypto("random id: " + id.error().message()));
  // The values are bound by position and must keep the order of the column list. OR IGNORE turns a
  // uniqueness conflict into zero changed rows instead of an error, which lets a sync offer the
  // same event again.
  auto inserted = context.pool.execute(
      "INSERT OR IGNORE INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
      "payload_json, processed_at, match_confidence, match_reasons_json, suggested_lines_json, matched_invoice_id, "
      "matched_relation_id, match_status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      {*id, context.integration_id, context.company_id, provider, row.external_id, row.event_type, row.payload_json,
       clock::now_rfc3339(), row.match_confidence, row.match_reasons_json, row.suggested_lines_json,
       row.matched_invoice_id, row.matched_relation_id, row.match_status});
  if (!inserted) return fail(to_storage_error(inserted.error()));
  // One changed row means the event is new, zero means the insert was ignored.
  return *inserted > 0;
}

IntegrationResult<void> count_insert(IntegrationResult<bool> inserted, SyncOutcome& outcome) {
  if (!inserted) return fail(std::move(inserted).error());
  // The conditional picks the counter itself, not a copy, so the increment lands in the outcome. A
  // failed insert has returned above and counts in neither.
  ++(*inserted ? outcome.events_processed : outcome.events_skipped);
  return {};
}

}  // namespace mendavor::integrations
