// The cycles of the background loops.
#include "server/loops.h"

#include "core/clock.h"
#include "core/log.h"
#include "storage/balance_check.h"
#include "storage/pool.h"

namespace mendavor::server {

namespace {

using namespace std::chrono_literals;

// Expired sessions go hourly; the first cycle comes after an hour too.
void session_cleanup_loop(storage::Pool& pool, StopSignal& stop) {
  while (stop.wait_for(1h)) session_cleanup_cycle(pool);
}

// The ledger balance of every company, five minutes after start and then daily.
void integrity_loop(storage::Pool& pool, StopSignal& stop) {
  if (!stop.wait_for(5min)) return;
  do {
    integrity_cycle(pool);
  } while (stop.wait_for(24h));
}

}  // namespace

void start_background_loops(Supervisor& supervisor, const std::shared_ptr<storage::Pool>& pool) {
  supervisor.supervise_loop("session_cleanup_loop", [pool](StopSignal& stop) { session_cleanup_loop(*pool, stop); });
  supervisor.supervise_loop("integrity_loop", [pool](StopSignal& stop) { integrity_loop(*pool, stop); });
}

std::int64_t session_cleanup_cycle(storage::Pool& pool) {
  // expires_at holds RFC 3339 UTC text of one form, so text order is time order.
  auto removed = pool.execute("DELETE FROM sessions WHERE expires_at < ?1", {clock::now_rfc3339()});
  if (!removed) return 0;
  if (*removed > 0) log::info("Cleaned up {} expired sessions", *removed);
  return *removed;
}

std::size_t integrity_cycle(storage::Pool& pool) {
  constexpr std::string_view kTarget = "mendavor_api::routes::integrity";
  auto companies = pool.fetch_all("SELECT id FROM companies");
  if (!companies) {
    log::at(log::Level::warn, kTarget, "Integrity check: failed to list companies: {}", companies.error().message());
    return 0;
  }
  std::size_t checked = 0;
  for (const auto& row : *companies) {
    auto id = row.lenient_text("id");
    if (!id) continue;  // an id that is not text cannot be checked
    auto result = storage::check_company_balance(pool, *id);
    if (!result) {
      log::at(log::Level::warn, kTarget, "Integrity check failed for company '{}': {}", *id, result.error().text());
      continue;
    }
    ++checked;
  }
  return checked;
}

}  // namespace mendavor::server
