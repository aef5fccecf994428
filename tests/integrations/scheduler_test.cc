// The scheduled round: which integrations are due, and a round over due, broken, disabled and
// unregistered ones.
#include "integrations/scheduler.h"

#include "integrations_fixture.h"
#include "ledger/books.h"
#include "support/log_capture.h"

namespace mendavor::integrations::testing {
namespace {

// Dereferences without a check, so it is only for literals known to be valid RFC 3339.
clock::TimePoint at(std::string_view text) {
  return *clock::parse_rfc3339(text);
}

// Due means that the whole minutes since the last call are at least the interval: 14 minutes 59
// seconds count as 14 and fail against 15. An absent or unreadable time is due, so a damaged value
// can't keep an integration from syncing. A time in the future gives a negative count, and -10 is
// below even an interval of 0, whereas 30 seconds ago gives 0 and is due.
TEST(SyncDue, WholeMinutesSinceTheLastCallAgainstTheInterval) {
  const auto now = at("2024-03-15T12:00:00+00:00");
  const std::tuple<std::optional<std::string>, std::int64_t, bool> cases[] = {
      {std::nullopt, 15, true},
      {"2024-03-15T11:45:01+00:00", 15, false},  // 14 minutes 59 seconds
      {"2024-03-15T11:45:00+00:00", 15, true},   // 15 minutes 0 seconds
      {"2024-03-15T11:45:00.5+00:00", 15, false},
      {"2024-03-15T12:45:00+01:00", 15, true},  // the same instant in another offset
      {"2024-03-15t11:40:00Z", 15, true},
      {"2024-03-15 11:40:00+00:00", 15, true},
      {"2024-03-15 11:50:00+00:00", 15, false},
      {"yesterday", 15, true},
      {"2024-03-15 11:40:00", 15, true},        // no offset: not RFC 3339, so due
      {"2024-03-15T12:10:00+00:00", 0, false},  // in the future: -10 whole minutes
      {"2024-03-15T12:10:00+00:00", 1, false},
      {"2024-03-15T11:59:30+00:00", 0, true},
  };
  for (const auto& [last, interval, due] : cases) {
    EXPECT_EQ(is_sync_due(last, interval, now), due) << last.value_or("NULL") << " / " << interval;
  }
}

class SchedulerTest : public IntegrationsTest {};

TEST_F(SchedulerTest, ABrokenRowIsSkippedAndTheOtherDueIntegrationsAreListed) {
  add_integration("never", "fake");
  // This one belongs to another company: the selection covers all companies, and its broken config
  // must not hide the integrations of `default`.
  add_integration("broken", "fake", "other", "not json");
  add_integration("off", "fake", "default", "{}", "BANK", false);
  add_integration("recent", "fake");
  add_integration("old", "fake");
  // "recent" was called ten minutes ago, within its default interval. "old" was called exactly 60
  // minutes ago with an interval of 60, so it sits on the edge and is due.
  ASSERT_TRUE(pool().execute_batch(
      "UPDATE integrations SET last_sync_at = '2024-03-15T11:50:00+00:00' WHERE id = 'recent';"
      "UPDATE integrations SET last_sync_at = '2024-03-15T11:00:00+00:00', sync_interval_minutes = 60 "
      "WHERE id = 'old';"));
  auto selection = list_due_integrations(pool(), at("2024-03-15T12:00:00+00:00"));
  ASSERT_TRUE(selection);
  std::vector<std::string> due;
  for (const auto& integration : selection->due) due.push_back(integration.id);
  // Sorted here so the comparison does not depend on the order in which the rows are read.
  std::sort(due.begin(), due.end());
  EXPECT_EQ(due, (std::vector<std::string>{"never", "old"}));
  // The broken row is reported as an error beside the list. The disabled one appears in neither.
  ASSERT_EQ(selection->unreadable.size(), 1u);
  EXPECT_EQ(selection->unreadable[0].kind(), IntegrationError::Kind::Config);
  EXPECT_TRUE(selection->unreadable[0].message().starts_with("config invalid: config_json parse: "))
      << selection->unreadable[0].message();
}

TEST_F(SchedulerTest, ARoundSyncsTheDueIntegrationsAndLogsWhatFailed) {
  // One integration that works, one whose provider is not registered and one with an unreadable
  // config; the last two must not stop the first.
  add_integration("good", "fake");
  add_integration("twin", "twinfield");
  add_integration("broken", "fake", "default", "not json");
  fake_->answer = [] { return SyncOutcome{std::nullopt, std::nullopt, 3, 0}; };
  mendavor::testing::LogCapture log;
  // Counts the syncs that succeeded, not the two that were due.
  EXPECT_EQ(run_due_integration_syncs(*context_), 1u);
  EXPECT_TRUE(
      log.contains(log::Level::warn, "integrations_loop: list_due failed: config invalid: config_json parse: "));
  EXPECT_TRUE(log.contains(log::Level::info, "integrations_loop: 2 integratie(s) due voor sync"));
  EXPECT_TRUE(
      log.contains(log::Level::warn, "integrations_loop: sync twin (twinfield) failed: unknown provider: twinfield"));
  // The unknown provider is found before a run is recorded, so only "good" leaves a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_runs"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'integration.sync' AND entity_id = 'good' "
                  "AND details = 'outcome=ok, events=3'"),
            1);
  // last_sync_at stays NULL for the failed one, which is why the second round below finds it due
  // again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'twin' AND last_sync_at IS NULL"), 1);

  // The synced one waits for its interval; the unregistered one is due again.
  mendavor::testing::LogCapture again;
  // "good" was synced moments ago and its interval has not passed; "twin" is tried again and fails
  // again, so nothing is counted.
  EXPECT_EQ(run_due_integration_syncs(*context_), 0u);
  EXPECT_TRUE(again.contains(log::Level::info, "integrations_loop: 1 integratie(s) due voor sync"));
  EXPECT_EQ(fake_->calls, 1);
}

TEST_F(SchedulerTest, WithoutProvidersARoundReadsNothing) {
  add_integration("good", "fake");
  // With the table gone any query on it fails and logs a warning, which makes an unwanted read
  // visible.
  ASSERT_TRUE(pool().execute_batch("ALTER TABLE integrations RENAME TO integrations_gone;"));
  mendavor::testing::LogCapture log;
  IntegrationsContext empty{context_->pool, key_, std::make_shared<Registry>()};
  EXPECT_EQ(run_due_integration_syncs(empty), 0u);
  // A missing registry is treated like an empty one: the round returns 0 before it touches the
  // storage.
  IntegrationsContext none{context_->pool, key_, nullptr};
  EXPECT_EQ(run_due_integration_syncs(none), 0u);
  EXPECT_FALSE(log.contains(log::Level::debug, "FROM integrations")) << "no query ran";
  // The control: with providers the round does reach the renamed table. The storage error ends up
  // in the log and the round returns 0.
  EXPECT_EQ(run_due_integration_syncs(*context_), 0u);
  EXPECT_TRUE(log.contains(log::Level::warn, "integrations_loop: list_due failed: storage error: "));
}

}  // namespace
}  // namespace mendavor::integrations::testing
