// IntegrationsContext: what the integrations framework, the recurring bookings and the mailbox
// poll need at run time. Built once at start and never changed; shared by handle.
#pragma once

#include <memory>

#include "integrations/master_key.h"
#include "storage/pool.h"

namespace mendavor::integrations {

struct Registry;

struct IntegrationsContext {
  storage::SqliteStorage pool;
  MasterKey master_key{};
  // The providers (registry.h); none (null) counts as an empty registry.
  std::shared_ptr<const Registry> registry{};
};

}  // namespace mendavor::integrations
