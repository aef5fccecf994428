// The Tink and Yapily registry entries.
#include "integrations/psd2/psd2_providers.h"

#include "integrations/catalog.h"
#include "integrations/psd2/psd2_clients.h"
#include "integrations/psd2/psd2_import.h"

namespace mendavor::integrations {

// Connects the two aggregators to the provider interface: each class lists its credential fields,
// tests them by building its client, and hands its sync to the shared run_psd2_sync with its own
// enum value.
std::vector<ConfigField> TinkProvider::credential_fields() const {
  return {text_field("client_id", "integrations.field.client_id"),
          password_field("client_secret", "integrations.field.client_secret")};
}

// A missing or unusable credential surfaces as the error of the client builder; a client that can
// be built is the whole test.
IntegrationResult<void> TinkProvider::test_connection(const SyncContext& context) const {
  auto client = tink_client_from_context(context);
  if (!client) return fail(std::move(client).error());
  return {};
}

IntegrationResult<SyncOutcome> TinkProvider::sync(const SyncContext& context) const {
  return run_psd2_sync(Psd2Provider::Tink, context);
}

std::vector<ConfigField> YapilyProvider::credential_fields() const {
  return {text_field("application_id", "integrations.field.application_id"),
          password_field("application_secret", "integrations.field.application_secret")};
}

// Two steps can fail here: building the client, which returns early, and the identity check, whose
// result is passed on unchanged.
IntegrationResult<void> YapilyProvider::test_connection(const SyncContext& context) const {
  auto client = yapily_client_from_context(context);
  if (!client) return fail(std::move(client).error());
  return check_yapily_identity(*client);
}

IntegrationResult<SyncOutcome> YapilyProvider::sync(const SyncContext& context) const {
  return run_psd2_sync(Psd2Provider::Yapily, context);
}

}  // namespace mendavor::integrations
