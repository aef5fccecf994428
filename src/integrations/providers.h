// The eleven providers the Registry holds (written: the PSD2 pair, psd2/psd2_providers.h, the
// payroll three, payroll/, and Mollie, mollie/mollie_provider.h). Each carries its identity (id, outside API version,
// sandbox support, documentation link); their fields, connection test and sync are written with
// each provider's client. Until then a provider lists no fields and its calls fail with Provider
// "not implemented yet", so a sync of such an integration is recorded as an ordinary failed run.
#pragma once

#include <string_view>

#include "integrations/provider.h"
#include "integrations/mollie/mollie_provider.h"  // MollieProvider
#include "integrations/payroll/employes_provider.h"  // EmployesProvider
#include "integrations/payroll/loket_provider.h"     // LoketProvider
#include "integrations/payroll/nmbrs_provider.h"     // NmbrsProvider
#include "integrations/psd2/psd2_providers.h"    // TinkProvider, YapilyProvider
#include "integrations/stripe/stripe_provider.h"  // StripeProvider
#include "integrations/webshops/shopify_provider.h"      // ShopifyProvider
#include "integrations/webshops/woocommerce_provider.h"  // WooCommerceProvider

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

MENDAVOR_PENDING_PROVIDER(PipedriveProvider);    // CRM
MENDAVOR_PENDING_PROVIDER(HubSpotProvider);      // CRM

#undef MENDAVOR_PENDING_PROVIDER

}  // namespace mendavor::integrations
