// The providers' identities.
#include "integrations/providers.h"

namespace mendavor::integrations {

IntegrationResult<void> PendingProvider::test_connection(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

IntegrationResult<SyncOutcome> PendingProvider::sync(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

StripeProvider::StripeProvider() : PendingProvider({"stripe", "v1", "https://docs.stripe.com/api", true}) {}
PipedriveProvider::PipedriveProvider()
    : PendingProvider({"pipedrive", "v1", "https://developers.pipedrive.com/docs/api/v1", false}) {}
HubSpotProvider::HubSpotProvider()
    : PendingProvider({"hubspot", "v3", "https://developers.hubspot.com/docs/api/overview", false}) {}
WooCommerceProvider::WooCommerceProvider()
    : PendingProvider({"woocommerce", "v3", "https://woocommerce.github.io/woocommerce-rest-api-docs/", false}) {}
ShopifyProvider::ShopifyProvider()
    : PendingProvider({"shopify", "2024-07", "https://shopify.dev/docs/api/admin-rest", false}) {}

}  // namespace mendavor::integrations
