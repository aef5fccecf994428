// Settlements and payouts waiting for their bank line. A provider's payout (a Mollie settlement, a
// Stripe payout) becomes a draft that moves the sum from the provider balance to the bank only
// once an unbooked bank staging line of the company carries its reference and its amount; until
// then its event waits in "settlement_pending_bank", and match_settlements_to_bank (Mollie: after
// every sync, and on request through POST /match-payouts) or match_stripe_payouts_to_bank (after
// every Stripe sync) looks again.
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

// The same facts of a Stripe payout's payload: `statement_descriptor` (text, else empty) as the
// reference; `amount`, a JSON integer in minor units (else 0), in `currency` (text, else "eur");
// `arrival_date`, a JSON integer of seconds since 1970-01-01 UTC, as RFC 3339 text (empty when it
// is no such integer or lies outside the years 0000 to 9999).
SettlementFacts read_stripe_payout_facts(const json::Value& payload);

// "Stripe payout {statement descriptor}": the text of a Stripe payout draft.
std::string stripe_payout_text(std::string_view statement_descriptor);

// Seconds since 1970-01-01 00:00:00 UTC as "YYYY-MM-DDTHH:MM:SS+00:00"; the empty text outside
// the years 0000 to 9999. 0 -> "1970-01-01T00:00:00+00:00". Never overflows.
std::string epoch_seconds_to_rfc3339(std::int64_t seconds);
// The days since 1970-01-01 of 0000-01-01 and 9999-12-31.
inline constexpr std::int64_t kFirstCalendarDay = -719'528;
inline constexpr std::int64_t kLastCalendarDay = 2'932'896;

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

// The same for a Stripe integration's "payout.paid" events (read_stripe_payout_facts), drafted with
// build_payout_draft for Stripe and the text stripe_payout_text.
IntegrationResult<std::uint64_t> match_stripe_payouts_to_bank(storage::Pool& pool, std::string_view integration_id,
                                                              std::string_view company_id,
                                                              const StripePayoutConfig& config);

}  // namespace mendavor::integrations
