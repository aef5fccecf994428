// The background loops: one cycle function per loop (called by tests with a pinned clock) and the
// loop bodies that repeat them with their waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/dates.h"
#include "server/supervisor.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::server {

// Starts the background loops under `supervisor`, each with its own handle to the pool.
void start_background_loops(Supervisor& supervisor, const std::shared_ptr<storage::Pool>& pool);

// Deletes sessions whose expiry lies before now; the number removed.
std::int64_t session_cleanup_cycle(storage::Pool& pool);

// Checks the balance of every company; the number of companies checked.
std::size_t integrity_cycle(storage::Pool& pool);

}  // namespace mendavor::server
