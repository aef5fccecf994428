// The scheduled sync pass.
#include "integrations/scheduler.h"

#include <fmt/format.h>

#include "core/log.h"
#include "integrations/registry.h"
#include "integrations/sync_run.h"
#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// RFC 3339 with a lower-case "t" or a blank accepted in place of the "T".
std::optional<clock::TimePoint> parse_sync_time(std::string text) {
  // Index 10 is the place right after a ten-character date such as "2024-05-01". The size check
  // keeps the index in range, and the text is taken by value because it is changed here.
  if (text.size() > 10 && (text[10] == 't' || text[10] == ' ')) text[10] = 'T';
  return clock::parse_rfc3339(text);
}

}  // namespace

bool is_sync_due(const std::optional<std::string>& last_sync_at, std::int64_t interval_minutes, clock::TimePoint now) {
  if (!last_sync_at) return true;
  auto last = parse_sync_time(*last_sync_at);
  // An unreadable time counts as due; otherwise such a row would be passed over in each round.
  if (!last) return true;
  // The division drops the remainder: 3599 seconds make 59 minutes, so an interval of 60 is not
  // yet due, while 3600 seconds make it due.
  const std::int64_t minutes = std::chrono::duration_cast<std::chrono::seconds>(now - *last).count() / 60;
  return minutes >= interval_minutes;
}

IntegrationResult<DueIntegrations> list_due_integrations(storage::Pool& pool, clock::TimePoint now) {
  static const std::string sql = fmt::format("SELECT {} FROM integrations WHERE enabled = 1", kIntegrationColumns);
  auto rows = pool.fetch_all(sql);
  // A failed statement loses the whole selection, unlike a single unreadable row below, which is
  // set aside while the loop goes on.
  if (!rows) return fail(to_storage_error(rows.error()));
  DueIntegrations out;
  for (const storage::Row& row : *rows) {
    auto integration = read_integration_row(row);
    if (!integration) {
      out.unreadable.push_back(std::move(integration).error());
      continue;
    }
    if (is_sync_due(integration->last_sync_at, integration->sync_interval_minutes, now)) {
      out.due.push_back(std::move(*integration));
    }
  }
  return out;
}

std::size_t run_due_integration_syncs(const IntegrationsContext& context) {
  // The null check has to come first, as the second condition dereferences the registry.
  if (!context.registry || list_providers(*context.registry).empty()) return 0;
  // The clock is read once, so all rows of the round are measured against the same moment, however
  // long the syncs take.
  auto selection = list_due_integrations(context.pool.pool(), clock::now());
  if (!selection) {
    log::warn("integrations_loop: list_due failed: {}", selection.error().message());
    return 0;
  }
  for (const IntegrationError& error : selection->unreadable) {
    log::warn("integrations_loop: list_due failed: {}", error.message());
  }
  if (!selection->due.empty()) log::info("integrations_loop: {} integratie(s) due voor sync", selection->due.size());
  std::size_t synced = 0;
  for (const Integration& integration : selection->due) {
    // Syncs run one at a time in this thread, so a slow provider delays those after it. Only a
    // successful one raises the returned count; an error is logged and the loop continues.
    auto outcome = run_integration_sync(context, integration.company_id, integration.id, SyncTrigger::Scheduled);
    if (outcome) {
      ++synced;
    } else {
      log::warn("integrations_loop: sync {} ({}) failed: {}", integration.id, integration.provider,
                outcome.error().message());
    }
  }
  return synced;
}

}  // namespace mendavor::integrations
