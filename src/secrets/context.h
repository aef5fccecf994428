// SecretsContext: what the background work that opens stored secrets needs (the mailbox poll, the
// weekly summaries, the recurring bookings): the database and the master key. Built once at start
// and never changed; the integrations extend it with their provider registry.
#pragma once

#include "secrets/master_key.h"
#include "storage/pool.h"
#include "storage/sqlite_storage.h"

namespace mendavor::secrets {

struct SecretsContext {
  storage::SqliteStorage pool;
  MasterKey master_key{};
};

}  // namespace mendavor::secrets
