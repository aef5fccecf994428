// The provider registry.
#include "integrations/registry.h"

#include <algorithm>
#include <set>

#include "core/log.h"
#include "integrations/catalog.h"
#include "integrations/providers.h"

namespace mendavor::integrations {

// Keeps the integration providers in a map by id and answers lookups and listings from it. At
// start, build_provider_registry fills the map through register_provider; the other functions only
// read it. The listings go through list_providers, so their order does not depend on the hash map.
// The two JSON builders serve different views: one starts from the registered providers, the other
// from the catalogue and marks which entries have a provider. Translation keys are derived from
// the id, so "tink" gives "integrations.provider.tink".
std::string IntegrationProvider::label_key() const {
  return fmt::format("integrations.provider.{}", id());
}

std::string IntegrationProvider::description_key() const {
  return fmt::format("integrations.provider.{}.description", id());
}

void register_provider(Registry& registry, std::shared_ptr<const IntegrationProvider> provider) {
  // The id is copied into its own string before `provider` is moved into the map on the next line;
  // afterwards the pointer must not be read here.
  std::string id(provider->id());
  auto [entry, inserted] = registry.providers.insert_or_assign(id, std::move(provider));
  // insert_or_assign has already replaced the older provider by now, so the last registration wins
  // and the warning only reports it.
  if (!inserted) {
    log::at(log::Level::warn, kIntegrationsLogTarget, "provider '{}' werd twee keer geregistreerd in de Registry",
            entry->first);
  }
}

IntegrationResult<std::shared_ptr<const IntegrationProvider>> get_provider(const Registry& registry,
                                                                           std::string_view id) {
  // The map has no transparent hash, so a string_view must become a std::string before find
  // accepts it.
  auto found = registry.providers.find(std::string(id));
  if (found == registry.providers.end()) return fail(IntegrationError::unknown_provider(std::string(id)));
  return found->second;
}

std::shared_ptr<const IntegrationProvider> lookup_provider(const Registry& registry, std::string_view id) {
  auto found = registry.providers.find(std::string(id));
  // Returns a copy of the shared pointer, so a caller that holds it keeps the provider alive.
  return found == registry.providers.end() ? nullptr : found->second;
}

std::vector<std::string> list_providers(const Registry& registry) {
  std::vector<std::string> ids;
  ids.reserve(registry.providers.size());
  for (const auto& [id, provider] : registry.providers) ids.push_back(id);
  // An unordered_map iterates in no specified order; without this sort the listings could differ
  // between builds.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Each provider needs an id of its own, since a second one with the same id would take the place
// of the first.
Registry build_provider_registry() {
  Registry registry;
  register_provider(registry, std::make_shared<const MollieProvider>());
  register_provider(registry, std::make_shared<const StripeProvider>());
  register_provider(registry, std::make_shared<const PipedriveProvider>());
  register_provider(registry, std::make_shared<const HubSpotProvider>());
  register_provider(registry, std::make_shared<const TinkProvider>());
  register_provider(registry, std::make_shared<const YapilyProvider>());
  register_provider(registry, std::make_shared<const WooCommerceProvider>());
  register_provider(registry, std::make_shared<const ShopifyProvider>());
  register_provider(registry, std::make_shared<const LoketProvider>());
  register_provider(registry, std::make_shared<const EmployesProvider>());
  register_provider(registry, std::make_shared<const NmbrsProvider>());
  return registry;
}

json::Value providers_json(const Registry& registry) {
  json::Value providers = json::Value::array();
  for (const std::string& id : list_providers(registry)) {
    auto provider = lookup_provider(registry, id);
    json::Value item = json::Value::object();
    item.set("kind", id);
    // The fallback spells the same key that label_key builds, so a null lookup still gives a
    // usable label.
    item.set("label_key", provider ? provider->label_key() : "integrations.provider." + id);
    providers.push_back(std::move(item));
  }
  return providers;
}

json::Value catalog_json(const Registry& registry) {
  const auto registered = list_providers(registry);
  // The transparent comparator std::less<> lets `contains` compare a key of another string type
  // without first making a std::string.
  const std::set<std::string, std::less<>> known(registered.begin(), registered.end());
  json::Value items = json::Value::array();
  // The catalogue drives the loop: an entry without a provider appears with false, and a provider
  // that has no catalogue entry does not appear.
  for (const CatalogEntry& entry : integration_catalog()) {
    json::Value item = catalog_entry_to_json(entry);
    item.set("in_registry", known.contains(entry.kind));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace mendavor::integrations
