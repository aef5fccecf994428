// The sync run.
#include "integrations/sync_run.h"

#include <limits>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "crypto/random.h"
#include "integrations/auto_confirm.h"
#include "integrations/integration_store.h"
#include "integrations/registry.h"
#include "ledger/books.h"
#include "storage/audit_log.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// Runs one sync from loading the integration to booking its drafts, and records how it ended. Once
// the provider has answered, run_integration_sync condenses the result into this record, and the
// integration row, the run row and the audit row are written from it, so they agree on status,
// event count and error. Those writes come after the provider call and before auto-confirming, and
// a failure before the provider call leaves no trace in them.
struct Recorded {
  std::string_view status;
  std::optional<std::string> error_key;
  std::int64_t events = 0;
};

// Picks one of three statements. Only the one for a success with a new cursor touches last_cursor,
// so after a failure the next run starts from the old position.
void record_on_integration(storage::Pool& pool, std::string_view company_id, std::string_view id, const Recorded& run,
                           const std::optional<std::string>& new_cursor) {
  const std::string now = clock::now_rfc3339();
  Result<std::int64_t> updated;
  if (run.error_key) {
    updated = pool.execute(
        "UPDATE integrations SET last_sync_at=?1, last_sync_status=?2, last_sync_error=?3 WHERE id=?4 "
        "AND company_id=?5",
        {now, run.status, *run.error_key, id, company_id});
  } else if (new_cursor) {
    updated = pool.execute(
        "UPDATE integrations SET last_sync_at=?1, last_sync_status=?2, last_sync_error=NULL, last_cursor=?3 WHERE "
        "id=?4 "
        "AND company_id=?5",
        {now, run.status, *new_cursor, id, company_id});
  } else {
    updated = pool.execute(
        "UPDATE integrations SET last_sync_at=?1, last_sync_status=?2, last_sync_error=NULL WHERE id=?3 "
        "AND company_id=?4",
        {now, run.status, id, company_id});
  }
  if (!updated) log::warn("sync {}: recording the outcome failed: {}", id, updated.error().message());
}

// finished_at is read here, after the provider call and the update of the integration row, while
// started_at comes from the caller.
void insert_run_row(storage::Pool& pool, std::string_view company_id, std::string_view id,
                    const std::string& started_at, const Recorded& run, SyncTrigger trigger) {
  auto run_id = crypto::new_uuid_v4();
  // A row can't be written without an id, so the run is left out of the history and the sync goes
  // on.
  if (!run_id) {
    log::warn("sync {}: no run id: {}", id, run_id.error().message());
    return;
  }
  auto inserted = pool.execute(
      "INSERT INTO integration_runs (id, integration_id, company_id, started_at, finished_at, status, "
      "events_processed, error, trigger) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {*run_id, id, company_id, started_at, clock::now_rfc3339(), run.status, run.events, run.error_key,
       trigger_name(trigger)});
  if (!inserted) log::warn("sync {}: writing the run row failed: {}", id, inserted.error().message());
}

// Details read like "outcome=ok, events=3"; a failed run has events=0 and its error key appended.
void insert_audit_row(storage::Pool& pool, std::string_view company_id, std::string_view id, const Recorded& run) {
  std::string details = fmt::format("outcome={}, events={}", run.status, run.events);
  if (run.error_key) details += fmt::format(", error={}", *run.error_key);
  storage::insert_audit_log(pool, company_id, "integration.sync", "integration", id, details);
}

}  // namespace

std::string_view trigger_name(SyncTrigger trigger) {
  return trigger == SyncTrigger::Scheduled ? "scheduled" : "manual";
}

IntegrationResult<SyncOutcome> run_integration_sync(const IntegrationsContext& context, std::string_view company_id,
                                                    std::string_view integration_id, SyncTrigger trigger) {
  storage::Pool& pool = context.pool.pool();
  // Two layers: the outer result is a storage failure, the inner one is empty when this company
  // has no such integration.
  auto found = get_integration(pool, integration_id, company_id);
  if (!found) return fail(std::move(found).error());
  if (!*found) return fail(IntegrationError::not_found(std::string(integration_id)));
  // Refers into `found`, which must stay alive and unchanged until the end of the function;
  // `cursor` below is a view into the same object.
  const Integration& integration = **found;
  if (!integration.enabled) return fail(IntegrationError::config("integration disabled"));
  if (!context.registry) return fail(IntegrationError::unknown_provider(integration.provider));
  auto provider = get_provider(*context.registry, integration.provider);
  if (!provider) return fail(std::move(provider).error());
  auto credentials = load_integration_credentials(context, integration.id, company_id);
  if (!credentials) return fail(std::move(credentials).error());
  // Declared after `credentials`, so it is destroyed first and wipes them while they still exist,
  // on every return from here on.
  WipeOnExit wipe(*credentials);

  const std::string started_at = clock::now_rfc3339();
  std::optional<std::string_view> cursor;
  if (integration.last_cursor) cursor = *integration.last_cursor;
  const SyncContext sync_context{pool,         integration.id, company_id,          integration.config,
                                 *credentials, cursor,         integration.sandbox, &context.master_key};
  auto outcome = (*provider)->sync(sync_context);

  Recorded run;
  if (outcome) {
    // Clamped before the cast: a count above 9223372036854775807 would otherwise turn negative.
    run.events = static_cast<std::int64_t>(
        std::min<std::uint64_t>(outcome->events_processed, std::numeric_limits<std::int64_t>::max()));
    // Only processed events count, so a run that skipped 40 known rows and stored none is
    // "no_changes".
    run.status = run.events == 0 ? "no_changes" : "ok";
  } else {
    run.status = "error";
    // The rows get the short key; the full message goes to the log only.
    run.error_key = outcome.error().error_key();
    log::error("sync {} ({}) failed: {}", integration.id, integration.provider, outcome.error().message());
  }
  record_on_integration(pool, company_id, integration.id, run, outcome ? outcome->new_cursor : std::nullopt);
  insert_run_row(pool, company_id, integration.id, started_at, run, trigger);
  if (trigger == SyncTrigger::Scheduled) insert_audit_row(pool, company_id, integration.id, run);

  if (outcome) {
    // Also done after a run with 0 events. The number booked is only logged and doesn't alter the
    // returned outcome.
    std::size_t booked = auto_confirm_drafts(context, integration.id, company_id);
    if (booked > 0) log::info("auto-confirmed {} drafts for integration {}", booked, integration.id);
  }
  return outcome;
}

}  // namespace mendavor::integrations
