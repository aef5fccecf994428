// The providers' identities.
#include "integrations/providers.h"

namespace mendavor::integrations {

// Gives six providers a fixed identity on top of one shared base: each constructor hands
// PendingProvider a name, an API version, a documentation address and a flag. The base's own
// connection test and sync ignore the context and fail with a Provider error, so neither sends a
// request.
IntegrationResult<void> PendingProvider::test_connection(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

IntegrationResult<SyncOutcome> PendingProvider::sync(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

// The braces fill the identity by position, so the order matters; Stripe alone passes true as the
// last value.
StripeProvider::StripeProvider() : PendingProvider({"stripe", "v1", "https://docs.stripe.com/api", true}) {}
WooCommerceProvider::WooCommerceProvider()
    : PendingProvider({"woocommerce", "v3", "https://woocommerce.github.io/woocommerce-rest-api-docs/", false}) {}
ShopifyProvider::ShopifyProvider()
    : PendingProvider({"shopify", "2024-07", "https://shopify.dev/docs/api/admin-rest", false}) {}
LoketProvider::LoketProvider() : PendingProvider({"loket", "v2-modelled", "https://developer.loket.nl/", false}) {}
EmployesProvider::EmployesProvider()
    : PendingProvider({"employes", "v4", "https://developer.employes.nl/", false}) {}
NmbrsProvider::NmbrsProvider() : PendingProvider({"nmbrs", "v3", "https://developer.nmbrs.com/", false}) {}

}  // namespace mendavor::integrations
