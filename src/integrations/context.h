// IntegrationsContext: what the integrations framework needs at run time: the database and the
// master key (secrets/context.h) and the provider registry. Built once at start and never changed;
// shared by handle.
#pragma once

#include <memory>

#include "secrets/context.h"

namespace mendavor::integrations {

struct Registry;

struct IntegrationsContext : secrets::SecretsContext {
  // The providers (registry.h); none (null) counts as an empty registry.
  std::shared_ptr<const Registry> registry{};
};

}  // namespace mendavor::integrations
