// The providers' identities.
#include "integrations/providers.h"

namespace mendavor::integrations {

IntegrationResult<void> PendingProvider::test_connection(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

IntegrationResult<SyncOutcome> PendingProvider::sync(const SyncContext&) const {
  return fail(IntegrationError::provider("not implemented yet"));
}

PipedriveProvider::PipedriveProvider()
    : PendingProvider({"pipedrive", "v1", "https://developers.pipedrive.com/docs/api/v1", false}) {}
HubSpotProvider::HubSpotProvider()
    : PendingProvider({"hubspot", "v3", "https://developers.hubspot.com/docs/api/overview", false}) {}

}  // namespace mendavor::integrations
