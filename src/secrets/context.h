// SecretsContext: what the background work that opens stored secrets needs (the mailbox poll, the
// weekly summaries, the recurring bookings): the database and the master key. Built once at start
// and never changed; the integrations extend it with their provider registry.
#pragma once

#include "ledger/books.h"
#include "secrets/master_key.h"
#include "storage/pool.h"

namespace mendavor::secrets {

struct SecretsContext {
  ledger::Books pool;
  MasterKey master_key{};
};

}  // namespace mendavor::secrets
