// The Registry of providers: built once at start (build_provider_registry), kept in the
// IntegrationsContext and only read afterwards, so lookups from any thread need no lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "integrations/integration_error.h"
#include "integrations/provider.h"
#include "json/value.h"

namespace mendavor::integrations {

struct Registry {
  std::unordered_map<std::string, std::shared_ptr<const IntegrationProvider>> providers;
};

// Stores `provider` under its id. An entry with the same id is replaced, with the WARN line
// "provider '{id}' werd twee keer geregistreerd in de Registry". Not thread-safe: start-up only.
void register_provider(Registry& registry, std::shared_ptr<const IntegrationProvider> provider);

// The provider registered under exactly `id` (case matters), or UnknownProvider carrying `id`.
IntegrationResult<std::shared_ptr<const IntegrationProvider>> get_provider(const Registry& registry,
                                                                           std::string_view id);

// The provider registered under exactly `id`, or null; no error and no log line.
std::shared_ptr<const IntegrationProvider> lookup_provider(const Registry& registry, std::string_view id);

// The registered ids, sorted ascending byte by byte (whatever the order of registration).
std::vector<std::string> list_providers(const Registry& registry);

// The registered providers as [{"kind","label_key"}...] in id order; a provider without an
// object of its own is labelled "integrations.provider.{id}".
json::Value providers_json(const Registry& registry);

// The catalogue's entries as JSON objects in catalogue order, each with "in_registry": whether the
// registry holds its kind.
json::Value catalog_json(const Registry& registry);

// A new Registry of the eleven providers (providers.h), in their fixed order.
Registry build_provider_registry();

}  // namespace mendavor::integrations
