// Settlements and payouts waiting for their bank line. A provider's payout (a Mollie settlement, a
// Stripe payout) becomes a draft that moves the sum from the provider balance to the bank only
// once an unbooked bank staging line of the company carries its reference and its amount; until
// then its event waits in "settlement_pending_bank", and match_settlements_to_bank looks again
// (after every Mollie sync, and on request through POST /match-payouts).
//
// Thread-safe: each statement borrows one pooled connection; no lock, no enclosing transaction
// (every update stands alone, so a pass that stops halfway keeps what it changed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "integrations/integration_error.h"
#include "integrations/provider_configs.h"
#include "json/value.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::integrations {

// What a settlement's payload tells the matching: `reference` (text, else empty), the text at
// "/amount/value" as an exact decimal (else 0), and the date: `settledAt`, or `createdAt` when
// that key is absent; empty when the key found holds no text.
struct SettlementFacts {
  std::string reference;
  Decimal amount;
  std::string date;
};
SettlementFacts read_settlement_facts(const json::Value& payload);

// The LIKE pattern that finds `reference` anywhere in a description: "%", the reference with "%",
// "_" and "\" escaped by "\" (for ESCAPE '\'), "%". A reference matches only itself, never a
// wildcard's worth of bank lines.
std::string contains_pattern(std::string_view reference);

// True when company `company_id` has an unbooked bank staging line whose description contains
// `reference` (ASCII letters in any case) and whose amount lies within 0.005 of `amount`. An empty
// reference is false at once; a database error is false too (logged).
bool find_unbooked_bank_line(storage::Pool& pool, std::string_view company_id, std::string_view reference,
                             const Decimal& amount);

// Turns the integration's "settlement.paid" events waiting in "settlement_pending_bank" whose bank
// line has arrived into "pending_review" drafts (build_payout_draft for Mollie, confidence "high",
// the reason settlement_bank_reference); the number turned. A payload that is not JSON counts as
// null (no reference: it never matches) and does not stop the pass. Failure: Storage at the first
// database error; the events updated before it stay updated.
IntegrationResult<std::uint64_t> match_settlements_to_bank(storage::Pool& pool, std::string_view integration_id,
                                                           std::string_view company_id,
                                                           const MollieSettlementConfig& config);

}  // namespace mendavor::integrations
