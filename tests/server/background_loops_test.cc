#include <gtest/gtest.h>

#include <fstream>

#include "core/clock.h"
#include "mail/smtp_sink.h"
#include "secrets/master_key.h"
#include "server/loops.h"
#include "support/migrated_database.h"
#include "support/required_tools.h"

namespace mendavor::server {
namespace {

using namespace std::chrono_literals;

class BackgroundLoops : public testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    secrets::MasterKey key;
    key.fill(7);
    context_.emplace(integrations::IntegrationsContext{ledger::Books(pool_), key});
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  // Mail goes to a real SMTP sink on loopback.
  bool start_sink() {
    if (!testing::SmtpSink::available()) return false;
    sink_.start(dir_ / "mail");
    set("smtp_host", "127.0.0.1");
    set("smtp_port", std::to_string(sink_.port()));
    set("smtp_tls", "none");
    set("notification_email", "admin@example.com");
    return true;
  }
  std::string setting(std::string_view key) {
    auto row = pool().fetch_optional("SELECT value FROM settings WHERE company_id = 'default' AND key = ?1", {key});
    return *row ? *(*row)->text("value") : "<none>";
  }

  std::optional<integrations::IntegrationsContext> context_;
  testing::SmtpSink sink_;
};

TEST(BackupInterval, ParsesLikeAnUnsignedNumberAndNeverSpins) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"abc", 24}, {"-6", 24}, {"", 24}, {"+6", 6}, {"6", 6}, {"0", 1}, {"99999999999999999999", 24}};
  for (auto [text, hours] : cases) EXPECT_EQ(parse_interval_hours(text), hours) << text;
}

TEST(QuarterReminder, TheQuarterWhoseDeadlineFallsInTheNext30Days) {
  struct Case {
    std::string_view today;
    std::string_view expected;  // "Qn YYYY in d days", or "none"
  };
  const Case cases[] = {
      {"2026-03-31", "Q1 2026 in 30 days"},
      {"2026-03-30", "none"},
      {"2026-04-30", "Q1 2026 in 0 days"},
      {"2026-05-01", "none"},
      {"2026-07-15", "Q2 2026 in 16 days"},
      {"2026-10-01", "Q3 2026 in 30 days"},
      {"2026-01-31", "Q4 2025 in 0 days"},
      {"2026-01-01", "Q4 2025 in 30 days"},
      {"2025-12-31", "none"},
  };
  for (const auto& c : cases) {
    auto due = quarter_due_for_reminder(*parse_date(c.today));
    std::string got = due ? fmt::format("Q{} {} in {} days", due->quarter, due->year, due->days) : "none";
    EXPECT_EQ(got, c.expected) << c.today;
  }
}

TEST_F(BackgroundLoops, BackupOffUnlessExactlyTrue) {
  set("backup_enabled", "True");
  set("backup_interval_hours", "+6");
  EXPECT_EQ(backup_cycle(*context_, database_path()), 6h);
  EXPECT_EQ(setting("monitor.last_backup_status"), "<none>");
}

TEST_F(BackgroundLoops, SuccessfulBackupIsRecordedAndMailedWhenAsked) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  set("backup_enabled", "true");
  set("backup_notify_success", "true");
  EXPECT_EQ(backup_cycle(*context_, database_path()), 24h);
  EXPECT_EQ(setting("monitor.last_backup_status"), "ok");
  EXPECT_EQ(setting("monitor.last_backup_encrypted"), "false");
  EXPECT_NE(setting("monitor.last_backup_bytes"), "0");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Mendavor - Backup geslaagd");
  EXPECT_NE(mails[0].body.find("Backup aangemaakt: mendavor_"), std::string::npos);
  EXPECT_EQ(mails[0].body.find((dir_ / "backups").string()), std::string::npos);  // the name, not the folder
}

TEST_F(BackgroundLoops, FailedBackupSendsTheFailureMail) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  std::ofstream(dir_ / "blocker") << "a file where the backup folder should be";
  set("backup_enabled", "true");
  set("backup_path", (dir_ / "blocker" / "backups").string());
  set("backup_encryption_password", "secret");
  backup_cycle(*context_, database_path());
  EXPECT_EQ(setting("monitor.last_backup_status"), "failed");
  EXPECT_EQ(setting("monitor.last_backup_bytes"), "0");
  EXPECT_EQ(setting("monitor.last_backup_encrypted"), "true");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Mendavor - Backup mislukt");
  EXPECT_NE(mails[0].body.find("De automatische backup is mislukt: Failed to create backup directory"),
            std::string::npos);
}

TEST_F(BackgroundLoops, DeadlineReminderGoesOutOncePerQuarter) {
  if (!start_sink()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  clock::set_for_testing(*clock::parse_rfc3339("2026-01-21T12:00:00+00:00"));
  EXPECT_TRUE(notification_cycle(*context_));
  EXPECT_FALSE(notification_cycle(*context_));
  EXPECT_EQ(setting("ob_deadline_notified_2025_Q4"), "true");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Mendavor - OB-aangifte deadline Q4 2025");
  EXPECT_NE(mails[0].body.find("De deadline voor de OB-aangifte Q4 2025 is over 10 dagen (31-01-2026)."),
            std::string::npos);
}

TEST_F(BackgroundLoops, NoReminderWithoutAMailServer) {
  set("notification_email", "admin@example.com");
  clock::set_for_testing(*clock::parse_rfc3339("2026-01-21T12:00:00+00:00"));
  EXPECT_FALSE(notification_cycle(*context_));
  EXPECT_EQ(setting("ob_deadline_notified_2025_Q4"), "<none>");
}

}  // namespace
}  // namespace mendavor::server
