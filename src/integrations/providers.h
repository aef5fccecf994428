// The eleven providers the Registry holds (written: the PSD2 pair, psd2/psd2_providers.h,
// Mollie, mollie/mollie_provider.h, and the CRMs, crm/crm_providers.h). Each carries its identity (id, outside API version,
// sandbox support, documentation link); their fields, connection test and sync are written with
// each provider's client. Until then a provider lists no fields and its calls fail with Provider
// "not implemented yet", so a sync of such an integration is recorded as an ordinary failed run.
#pragma once

#include <string_view>

#include "integrations/provider.h"
#include "integrations/crm/crm_providers.h"       // PipedriveProvider, HubSpotProvider
#include "integrations/mollie/mollie_provider.h"  // MollieProvider
#include "integrations/psd2/psd2_providers.h"    // TinkProvider, YapilyProvider

namespace mendavor::integrations {

struct ProviderIdentity {
  std::string_view id;
  std::string_view api_version;
  std::string_view docs_url;
  bool supports_sandbox = false;
};

// A provider whose client is not written yet: its identity only.
class PendingProvider : public IntegrationProvider {
 public:
  explicit PendingProvider(const ProviderIdentity& identity) : identity_(identity) {}

  std::string_view id() const override { return identity_.id; }
  std::string_view api_version() const override { return identity_.api_version; }
  std::string_view docs_url() const override { return identity_.docs_url; }
  bool supports_sandbox() const override { return identity_.supports_sandbox; }
  std::vector<ConfigField> credential_fields() const override { return {}; }
  std::vector<ConfigField> config_fields() const override { return {}; }
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;

 private:
  ProviderIdentity identity_;
};

#define MENDAVOR_PENDING_PROVIDER(Name) \
  class Name final : public PendingProvider { \
   public:                                  \
    Name();                                 \
  }

MENDAVOR_PENDING_PROVIDER(StripeProvider);       // payments
MENDAVOR_PENDING_PROVIDER(WooCommerceProvider);  // webshop
MENDAVOR_PENDING_PROVIDER(ShopifyProvider);      // webshop
MENDAVOR_PENDING_PROVIDER(LoketProvider);        // payroll
MENDAVOR_PENDING_PROVIDER(EmployesProvider);     // payroll
MENDAVOR_PENDING_PROVIDER(NmbrsProvider);        // payroll

#undef MENDAVOR_PENDING_PROVIDER

}  // namespace mendavor::integrations
