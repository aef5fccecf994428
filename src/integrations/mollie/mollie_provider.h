// MollieProvider ("mollie"): the payment service's connection test (its /methods resource) and
// sync. A sync lists the payments from the integration's cursor and every settlement, stores each
// once in integration_events, turns paid payments into drafts (matched to an invoice, built by
// build_payment_draft) and paid-out settlements into payout drafts once their bank line is
// staged, and finally looks again at the settlements still waiting for theirs.
//
// Stateless: one shared instance serves every thread; a call blocks on the outside requests
// (15 seconds each at most).
#pragma once

#include <string_view>

#include "integrations/provider.h"

namespace mendavor::integrations {

// The public API base; an integration's `mock_base_url` replaces it (tests, with
// MENDAVOR_ALLOW_MOCK_BASE_URL=1).
inline constexpr std::string_view kMollieApiBase = "https://api.mollie.com/v2";
// A listing stops at a page cursor the peer sent before, or after kMaxProviderPages pages, with
// Provider (page_guard.h).

class MollieProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "mollie"; }
  std::string_view api_version() const override { return "v2"; }
  std::string_view docs_url() const override { return "https://docs.mollie.com/reference"; }
  bool supports_sandbox() const override { return true; }
  // api_key (password, required).
  std::vector<ConfigField> credential_fields() const override;
  // profile_id (text, optional; stored, not read).
  std::vector<ConfigField> config_fields() const override;

  // The key's form and mode, then GET /methods: 2xx passes; 401 is InvalidCredentials "Mollie wees
  // de API-key af (401)"; another status Provider "Mollie /methods returned ...".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // New cursor: the id of the last payment of the last non-empty payments page, else the
  // context's cursor. Processed / skipped: rows inserted / rows that existed already.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
