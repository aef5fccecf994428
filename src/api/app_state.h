// AppState: the shared application state every route handler reads. Built once at start; copies
// are cheap and share the pool.
#pragma once

#include <chrono>

#include "integrations/context.h"
#include "storage/pool.h"

namespace mendavor::api {

struct AppState {
  storage::SqliteStorage pool;
  std::shared_ptr<const integrations::IntegrationsContext> integrations;
  std::chrono::system_clock::time_point started_at;  // taken just before the router is built
  bool single_user = false;                          // set once at start, never changed
};

}  // namespace mendavor::api
