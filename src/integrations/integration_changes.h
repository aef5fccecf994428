// The integration routes' changes that take more than one statement: create (catalogue and
// registry checks, the credentials sealed, the row read back, the audit entry), update (the
// fields changed, credentials replaced or cleared when the address moves) and the connection test
// with the stored credentials. The statements themselves are integration_writes.h's.
//
// The credentials are sealed with the master key before anything is stored and never returned;
// a master key that is not loaded (null) fails the sealing with Crypto.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/context.h"
#include "integrations/integration_error.h"
#include "integrations/integration_store.h"
#include "integrations/integration_update.h"
#include "json/value.h"

namespace mendavor::integrations {

struct Registry;

// A new integration as the create route receives it. `credentials` holds the provider's secrets
// in clear: wipe them when done (WipeOnExit).
struct IntegrationCreate {
  std::string provider;
  std::string name;
  bool sandbox = false;
  json::Value credentials;
  json::Value config;  // absent: {}
  std::optional<std::string> sync_journal_id;
  std::int64_t sync_interval_minutes = 15;
};

// The integration `id` of `company`. Failure: NotFound (the id) when the company has none; Storage.
IntegrationResult<Integration> find_integration(storage::Pool& pool, std::string_view id, std::string_view company);

// The new row of `company` (enabled, credentials sealed), read back. Failure: UnknownProvider for
// a provider the catalogue or the registry lacks; Config "provider not yet available
// (status=coming_soon)", "sync_interval_minutes < 5"; Crypto; JournalNotFound for a sync journal
// the company does not have; Storage (also a duplicate name).
IntegrationResult<Integration> create_integration(storage::Pool& pool, const Registry& registry,
                                                  const secrets::MasterKey* key, std::string_view company,
                                                  const IntegrationCreate& create);

// The integration `id` of `company` with the update applied, read back: absent fields keep their
// values, new credentials replace the stored ones whole, and a changed address without new
// credentials clears them. Failure: Config "sync_interval_minutes < 5" as the create, before
// anything is read; NotFound, Crypto, JournalNotFound (a sync journal the update
// names that the company does not have), Storage.
IntegrationResult<Integration> change_integration(storage::Pool& pool, const secrets::MasterKey* key,
                                                  std::string_view company, const std::string& id,
                                                  const IntegrationUpdate& update);

// Asks the provider whether it accepts the stored credentials; a disabled integration may be
// tested. Failure: NotFound, UnknownProvider, Crypto, the provider's own errors.
IntegrationResult<void> test_integration_connection(const IntegrationsContext& context, std::string_view company,
                                                    const std::string& id);

}  // namespace mendavor::integrations
