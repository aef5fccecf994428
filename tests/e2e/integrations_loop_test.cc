// The scheduled integration syncs of the real binary: integrations added after start are looked at
// by the loop's first round, a minute after start. An unregistered provider and a broken row are
// logged, the broken row does not stop the rest, and disabled or recently synced integrations are
// left alone.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/clock.h"
#include "e2e/server_process.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

TEST(IntegrationsLoopEndToEnd, TheFirstRoundSyncsWhatIsDueAndSkipsABrokenRow) {
  TempDir dir;
  const std::uint16_t port = free_port();
  const std::string db = (dir / "books.db").string();
  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + db}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text();
  auto storage = ledger::open_books("sqlite:" + db);
  ASSERT_TRUE(storage);
  storage::Pool& pool = storage->pool();
  ASSERT_TRUE(pool.execute(
      "INSERT INTO integrations (id, company_id, provider, name, enabled, credentials_encrypted, config_json, "
      "sync_interval_minutes, last_sync_at, created_at, updated_at) VALUES "
      "('A', 'default', 'twinfield', 'A', 1, x'00', '{}', 15, NULL, ?1, ?1), "
      "('B', 'default', 'mollie', 'B', 1, x'00', 'not json', 15, NULL, ?1, ?1), "
      "('C', 'default', 'mollie', 'C', 0, x'00', '{}', 15, NULL, ?1, ?1), "
      "('D', 'default', 'mollie', 'D', 1, x'00', '{}', 15, ?1, ?1, ?1)",
      {clock::now_rfc3339()}));

  // The first round starts 60 seconds after start; give a loaded machine time beyond that.
  const std::string kDue = "integrations_loop: 1 integratie(s) due voor sync";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (server.stderr_text().find(kDue) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the round's last lines
  const std::string log = server.stderr_text();
  EXPECT_NE(log.find(kDue), std::string::npos) << log;
  EXPECT_NE(log.find("integrations_loop: sync A (twinfield) failed: unknown provider: twinfield"), std::string::npos)
      << log;
  EXPECT_NE(log.find("integrations_loop: list_due failed: config invalid: config_json parse: "), std::string::npos)
      << log;
  for (std::string_view quiet : {"sync C ", "sync D ", "sync B "})
    EXPECT_EQ(log.find(quiet), std::string::npos) << quiet;

  EXPECT_EQ(*pool.fetch_int("SELECT COUNT(*) FROM integration_runs"), 0);
  EXPECT_EQ(*pool.fetch_int("SELECT COUNT(*) FROM integrations WHERE id = 'A' AND last_sync_at IS NULL"), 1);
  EXPECT_EQ(*pool.fetch_int("SELECT COUNT(*) FROM audit_log WHERE action = 'integration.sync'"), 0);
}

}  // namespace
}  // namespace mendavor::testing
