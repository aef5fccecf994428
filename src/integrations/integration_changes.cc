// The integration routes' multi-step changes.
#include "integrations/integration_changes.h"

#include <span>

#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/random.h"
#include "integrations/catalog.h"
#include "integrations/credentials_cipher.h"
#include "integrations/integration_writes.h"
#include "integrations/registry.h"
#include "json/json.h"
#include "ledger/books.h"

namespace mendavor::integrations {
namespace {

// The blob of the credentials' compact JSON text; the text is wiped once sealed.
IntegrationResult<std::vector<std::uint8_t>> seal_credentials(const secrets::MasterKey* key,
                                                              const json::Value& credentials) {
  // Checked before the credentials are turned into text, so without a key no clear copy of them is
  // made here.
  if (!key) return fail(IntegrationError::crypto("encrypt: the master key is not loaded"));
  std::string text = json::to_string(credentials);
  auto blob = encrypt_credentials(*key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The wipe runs before anyone looks at whether the sealing worked, so a failed one leaves no
  // clear text behind either. Only this local text is covered; the `credentials` value stays the
  // caller's to wipe.
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  return blob;
}

// The row read back after a write (by id alone: its company was checked before the write).
IntegrationResult<Integration> read_back(storage::Pool& pool, const std::string& id, IntegrationError when_gone) {
  auto row = get_integration_by_id(pool, id);
  if (!row) return fail(std::move(row).error());
  // The caller picks the error for a row that is gone: a create passes Storage, since its own
  // insert just succeeded, and an update passes NotFound with the id.
  if (!*row) return fail(std::move(when_gone));
  return std::move(**row);
}

// A sync runs at most every five minutes: the providers limit how often they may be asked.
constexpr std::int64_t kMinSyncIntervalMinutes = 5;

IntegrationResult<void> check_sync_interval(std::int64_t minutes) {
  // The limit itself is accepted: 5 passes, while 4, 0 and negative values fail. There is no upper
  // bound.
  if (minutes < kMinSyncIntervalMinutes) return fail(IntegrationError::config("sync_interval_minutes < 5"));
  return {};
}

// The checks of a create before anything is sealed or stored.
IntegrationResult<void> check_create(const Registry& registry, const IntegrationCreate& create) {
  // The first failing check decides the error. An unknown provider with an interval of 1 is
  // reported as UnknownProvider, not as a bad interval.
  auto entry = find_catalog_entry(create.provider);
  if (!entry) return fail(IntegrationError::unknown_provider(create.provider));
  // Tested before the registry lookup, so a catalogued provider that is still to come gets this
  // text whether or not the registry has it.
  if (entry->status == CatalogStatus::ComingSoon) {
    return fail(IntegrationError::config("provider not yet available (status=coming_soon)"));
  }
  auto provider = get_provider(registry, create.provider);
  // Only the provider's presence matters here; the pointer found is dropped and nothing is called
  // on it.
  if (!provider) return fail(std::move(provider).error());
  return check_sync_interval(create.sync_interval_minutes);
}

}  // namespace

IntegrationResult<Integration> find_integration(storage::Pool& pool, std::string_view id, std::string_view company) {
  auto found = get_integration(pool, id, company);
  if (!found) return fail(std::move(found).error());
  // Two layers are unpacked: the outer result says whether the statement ran, the inner optional
  // whether a row matched. An integration of another company ends here too, so it can't be told
  // apart from one that does not exist.
  if (!*found) return fail(IntegrationError::not_found(std::string(id)));
  return std::move(**found);
}

IntegrationResult<Integration> create_integration(storage::Pool& pool, const Registry& registry,
                                                  const secrets::MasterKey* key, std::string_view company,
                                                  const IntegrationCreate& create) {
  if (auto checked = check_create(registry, create); !checked) return fail(std::move(checked).error());
  auto id = crypto::new_uuid_v4();
  if (!id) return fail(IntegrationError::crypto("random id: " + id.error().message()));
  auto blob = seal_credentials(key, create.credentials);
  if (!blob) return fail(std::move(blob).error());
  // The values go in by position, and the id, company, provider and name are neighbouring strings,
  // so two swapped ones would still compile. The id is copied in and read from `row` for the rest
  // of the function.
  NewIntegration row{*id,
                     std::string(company),
                     create.provider,
                     create.name,
                     create.sandbox,
                     std::move(*blob),
                     json::to_string(create.config),
                     create.sync_journal_id,
                     create.sync_interval_minutes,
                     clock::now_rfc3339()};
  auto inserted = insert_integration(pool, row);
  if (!inserted) return fail(std::move(inserted).error());
  auto created = read_back(pool, row.id, IntegrationError::storage("created row vanished"));
  if (!created) return created;
  // The audit entry comes last, so an insert that failed leaves none. It records the provider and
  // the name, never the config or the credentials.
  audit_integration(pool, company, "create", row.id, "provider=" + create.provider + ", name=" + create.name);
  return created;
}

IntegrationResult<Integration> change_integration(storage::Pool& pool, const secrets::MasterKey* key,
                                                  std::string_view company, const std::string& id,
                                                  const IntegrationUpdate& update) {
  // An absent interval is not checked; the stored one is kept as it is.
  if (update.sync_interval_minutes) {
    if (auto checked = check_sync_interval(*update.sync_interval_minutes); !checked) {
      return fail(std::move(checked).error());
    }
  }
  // Besides supplying the values to keep, this read proves that the id belongs to `company`. The
  // read back below goes by id alone and relies on it.
  auto stored = find_integration(pool, id, company);
  if (!stored) return stored;
  Integration row = std::move(*stored);
  // Credentials entered for one address never follow the integration to another: a move without
  // new credentials leaves none, so nothing sealed reaches an address typed after them.
  const bool clears_credentials = update.config && !update.credentials && changes_address(row.config, *update.config);
  if (update.name) row.name = *update.name;
  if (update.enabled) row.enabled = *update.enabled;
  if (update.sandbox) row.sandbox = *update.sandbox;
  // The stored config must stay untouched until changes_address has compared it with the new one
  // above. Assigned earlier, the new config would be compared with itself and the old credentials
  // would remain.
  if (update.config) row.config = *update.config;
  if (update.sync_journal_id) row.sync_journal_id = update.sync_journal_id;
  // Runs after the assignment, so an update that both names a journal and asks to clear it leaves
  // `row` with none.
  if (update.clear_sync_journal) row.sync_journal_id.reset();
  if (update.sync_interval_minutes) row.sync_interval_minutes = *update.sync_interval_minutes;

  // Stays empty when credentials are neither given nor cleared. The key is not used then, so a
  // mere rename works even when the master key is not loaded.
  std::optional<std::vector<std::uint8_t>> blob;
  if (update.credentials || clears_credentials) {
    // Clearing seals an empty object instead of storing nothing, so load_integration_credentials
    // can still decrypt and parse the column. It therefore needs the key too: with a null key a
    // move to another address fails with Crypto before the row is written.
    auto sealed = seal_credentials(key, update.credentials ? *update.credentials : json::Value::object());
    if (!sealed) return fail(std::move(sealed).error());
    blob = std::move(*sealed);
  }
  // The last argument is true only when this update names a journal itself, not when the row
  // merely keeps its stored one.
  auto updated = update_integration(pool, row, json::to_string(row.config), blob, clock::now_rfc3339(),
                                    update.sync_journal_id.has_value());
  if (!updated) return fail(std::move(updated).error());
  auto changed = read_back(pool, id, IntegrationError::not_found(id));
  if (!changed) return changed;
  audit_integration(
      pool, company, "update", id,
      clears_credentials ? std::optional<std::string_view>("address changed, credentials cleared") : std::nullopt);
  return changed;
}

IntegrationResult<void> test_integration_connection(const IntegrationsContext& context, std::string_view company,
                                                    const std::string& id) {
  auto found = find_integration(context.pool.pool(), id, company);
  if (!found) return fail(std::move(found).error());
  const Integration& row = *found;
  // Without a registry no provider can be found, so the answer is the one for an unknown provider,
  // carrying the stored provider id.
  if (!context.registry) return fail(IntegrationError::unknown_provider(row.provider));
  auto provider = get_provider(*context.registry, row.provider);
  if (!provider) return fail(std::move(provider).error());
  // Opened only after the provider is found, so an integration that can't be tested never has its
  // secrets decrypted.
  auto credentials = load_integration_credentials(context, row.id, company);
  if (!credentials) return fail(std::move(credentials).error());
  // Declared after `credentials` and thus destroyed before it, so the reference it holds is still
  // valid when it wipes. The wipe comes after test_connection has returned, whatever its result.
  WipeOnExit wipe(*credentials);
  std::optional<std::string_view> cursor;
  // A view into `row`, which refers to `found`; that result has to outlive the provider call.
  if (row.last_cursor) cursor = *row.last_cursor;
  const SyncContext sync_context{context.pool.pool(), row.id, company,     row.config,
                                 *credentials,        cursor, row.sandbox, &context.master_key};
  // A disabled integration may be tested: `enabled` is not consulted.
  return (*provider)->test_connection(sync_context);
}

}  // namespace mendavor::integrations
