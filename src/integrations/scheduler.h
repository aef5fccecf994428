// The scheduled integration syncs: each round of the background loop `integrations_loop` syncs,
// one after another, every enabled integration whose interval has passed since its last provider
// call, with the trigger "scheduled".
#pragma once

#include <vector>

#include "core/clock.h"
#include "integrations/context.h"
#include "integrations/integration_store.h"

namespace mendavor::integrations {

// The selection of one round.
struct DueIntegrations {
  std::vector<Integration> due;
  // Enabled rows that could not be read (a config_json that is not JSON, say): skipped, so that
  // one company's broken row does not stop every other company's syncs.
  std::vector<IntegrationError> unreadable;
};

// Whether an integration last synced at `last_sync_at` with interval `interval_minutes` is due at
// `now`: never synced, a time that does not read as RFC 3339 (a "t" or blank may stand for the
// "T"), or at least `interval_minutes` whole minutes since then (a time in the future: not due).
bool is_sync_due(const std::optional<std::string>& last_sync_at, std::int64_t interval_minutes, clock::TimePoint now);

// The enabled integrations of every company that are due at `now`, in the order the database
// returns them. Failure: Storage when the statement fails.
IntegrationResult<DueIntegrations> list_due_integrations(storage::Pool& pool, clock::TimePoint now);

// One round: with no provider registered nothing is read. Unreadable rows are logged at WARN
// ("integrations_loop: list_due failed: {message}"), the number due at INFO ("integrations_loop:
// {n} integratie(s) due voor sync"), and each failed sync at WARN ("integrations_loop: sync {id}
// ({provider}) failed: {message}"); a failure never stops the round. Returns the number of syncs
// that succeeded.
std::size_t run_due_integration_syncs(const IntegrationsContext& context);

}  // namespace mendavor::integrations
