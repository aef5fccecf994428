#include <gtest/gtest.h>

#include <atomic>

#include "core/clock.h"
#include "server/loops.h"
#include "server/supervisor.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace mendavor::server {
namespace {

using namespace std::chrono_literals;
using mendavor::testing::LogCapture;
using mendavor::testing::TempDir;

TEST(Supervisor, RestartsALoopThatThrowsOrReturnsAndStopsCleanly) {
  LogCapture logs;
  std::atomic<int> runs{0};
  Supervisor supervisor(5ms);
  supervisor.supervise_loop("flaky_loop", [&](StopSignal&) {
    if (runs.fetch_add(1) == 0) throw std::runtime_error("boom");
  });
  supervisor.supervise_loop("patient_loop", [](StopSignal& stop) { stop.wait_for(1h); });
  while (runs.load() < 3) std::this_thread::sleep_for(1ms);
  supervisor.stop();  // the patient loop's long wait ends at once
  EXPECT_TRUE(logs.contains(log::Level::error, "background-task 'flaky_loop' panicked: boom — restart in 60s"));
  EXPECT_TRUE(logs.contains(log::Level::info, "background-task 'flaky_loop' returned normally — restart in 60s"));
  EXPECT_FALSE(logs.contains(log::Level::info, "patient_loop"));
}

class LoopCycles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ledger::open_books("sqlite:" + (dir_ / "books.db").string());
    ASSERT_TRUE(opened);
    pool_ = opened->pool_handle();
    storage::migrate(*pool_);
    ASSERT_TRUE(pool_->execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'D'), ('acme', 'A')"));
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  void pin(std::string_view rfc3339) { clock::set_for_testing(*clock::parse_rfc3339(rfc3339)); }
  std::string setting(std::string_view company, std::string_view key) {
    auto row = pool_->fetch_optional("SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company, key});
    return *row ? *(*row)->text("value") : "<none>";
  }

  TempDir dir_;
  std::shared_ptr<storage::Pool> pool_;
};

TEST_F(LoopCycles, SessionCleanupRemovesOnlyExpiredSessions) {
  ASSERT_TRUE(pool_->execute(
      "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u1', 'u', 'h', 'U', 'Admin')"));
  for (auto [id, expiry] :
       {std::pair{"old", "2026-01-01T09:59:59.5+00:00"}, std::pair{"new", "2026-01-01T10:00:01+00:00"}}) {
    ASSERT_TRUE(pool_->execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u1', ?2)", {id, expiry}));
  }
  pin("2026-01-01T10:00:00+00:00");
  LogCapture logs;
  EXPECT_EQ(session_cleanup_cycle(*pool_), 1);
  EXPECT_TRUE(logs.contains(log::Level::info, "Cleaned up 1 expired sessions"));
  EXPECT_EQ(session_cleanup_cycle(*pool_), 0);
}

TEST_F(LoopCycles, IntegrityCycleRecordsEveryCompanysDifference) {
  ASSERT_TRUE(pool_->execute(
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEM', 'M', 'Memorial')"));
  ASSERT_TRUE(pool_->execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('acme', 1, 'MEM', 'x', 1, 2024, '2024-01-01')"));
  for (auto [nr, amount, side] :
       {std::tuple{1, "100.00", "Debit"}, std::tuple{2, "99.50", "Credit"}, std::tuple{3, "junk", "Debit"}}) {
    ASSERT_TRUE(pool_->execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit) VALUES ('acme', 1, ?1, '1000', '2024-01-01', '', ?2, ?3)",
        {nr, amount, side}));
  }
  pin("2026-03-01T09:15:02.125+00:00");
  LogCapture logs;
  EXPECT_GE(integrity_cycle(*pool_), 2u);
  EXPECT_EQ(setting("acme", "integrity_off_amount"), "0.50");
  EXPECT_EQ(setting("acme", "integrity_last_check"), "2026-03-01T09:15:02.125+00:00");
  EXPECT_EQ(setting("default", "integrity_off_amount"), "0");
  EXPECT_TRUE(
      logs.contains(log::Level::warn, "DB-integrity check: company 'acme' off by 0.50 (debit 100.00 vs credit 99.50)"));
  EXPECT_FALSE(logs.contains(log::Level::warn, "company 'default'"));
  // Account 1000 has no ledger row: the loop records and names it too.
  EXPECT_EQ(setting("acme", "integrity_lines_without_account"), "3");
  EXPECT_TRUE(logs.contains(log::Level::warn,
                            "DB-integrity check: company 'acme' has 3 lines on accounts without a ledger row "
                            "(first: '1000')"));
}

}  // namespace
}  // namespace mendavor::server
