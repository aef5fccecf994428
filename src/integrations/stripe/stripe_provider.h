// StripeProvider ("stripe"): the payment service's connection test (its /balance resource) and
// sync. A sync lists the charges after the integration's cursor and every payout, stores each once
// in integration_events, turns succeeded charges into drafts (matched to an invoice, built by
// build_payment_draft) and paid payouts into payout drafts once their bank line is staged, and
// finally looks again at the payouts still waiting for theirs.
//
// Stateless: one shared instance serves every thread; a call blocks on the outside requests
// (15 seconds each at most).
#pragma once

#include <string_view>

#include "integrations/payments/payment_events.h"
#include "integrations/payments/provider_pages.h"
#include "integrations/provider.h"
#include "integrations/provider_configs.h"

namespace mendavor::integrations {

// The public API base; an integration's `mock_base_url` replaces it (tests, with
// MENDAVOR_ALLOW_MOCK_BASE_URL=1).
inline constexpr std::string_view kStripeApiBase = "https://api.stripe.com/v1";

class StripeProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "stripe"; }
  std::string_view api_version() const override { return "v1"; }
  std::string_view docs_url() const override { return "https://docs.stripe.com/api"; }
  bool supports_sandbox() const override { return true; }
  // secret_key (password, required); webhook_secret (password, optional; stored, not read).
  std::vector<ConfigField> credential_fields() const override;
  // bank_stripe_account_id (required), bank_account_id, fee_account_id, default_revenue_account_id.
  std::vector<ConfigField> config_fields() const override;

  // The key's form and mode, then GET /balance: 2xx passes; 401 is InvalidCredentials "Stripe wees
  // de secret-key af (401)"; another status Provider "Stripe /balance returned ...".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // New cursor: the id of the last charge of the last non-empty charges page, else the context's
  // cursor. Processed / skipped: rows inserted / rows that existed already. A listing that sends a
  // page position twice, or more than kMaxProviderPages pages, ends the run with Provider.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

// The event row of one listed charge: "charge.{status}"; a "succeeded" charge carries its draft,
// dated with its `created` time (seconds since 1970, as a UTC date).
PaymentEventRow stripe_charge_row(const SyncContext& context, const ProviderObject& charge,
                                  const StripeBookingConfig& booking);
// The event row of one listed payout: a "paid" payout is "payout.paid", drafted when its bank line
// is staged and else waiting in "settlement_pending_bank"; any other status records that status
// ("payout.pending", draft columns NULL), so it never takes the row its paid state needs.
PaymentEventRow stripe_payout_row(const SyncContext& context, const ProviderObject& payout,
                                  const StripePayoutConfig& accounts);

}  // namespace mendavor::integrations
