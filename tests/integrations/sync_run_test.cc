// One sync run with a fake provider: what is recorded on the integration, in the run history and
// in the audit log, when auto-confirm follows, and the failures that write nothing.
#include "integrations/sync_run.h"

#include "core/clock.h"

#include "integrations_fixture.h"
#include "support/log_capture.h"

namespace mendavor::integrations::testing {
namespace {

class SyncRunTest : public IntegrationsTest {
 protected:
  // The defaults fit the integration that most tests add, "int1" of company "default".
  IntegrationResult<SyncOutcome> sync(SyncTrigger trigger = SyncTrigger::Scheduled, std::string_view id = "int1",
                                      std::string_view company = "default") {
    return run_integration_sync(*context_, company, id, trigger);
  }
  // Joins the columns of a single fetched row with "|". There is no WHERE or ordering, so use it
  // on tables that hold one row. Values that are neither text nor integer print as NULL, a real
  // number included. It uses EXPECT because ASSERT cannot be used in a function that returns a
  // value; the loop therefore tests the result again before reading it.
  std::string row(std::string_view columns, std::string_view table = "integrations") {
    auto found = pool().fetch_optional(fmt::format("SELECT {} FROM {}", columns, table));
    EXPECT_TRUE(found && *found);
    std::string out;
    for (std::size_t i = 0; found && *found && i < (*found)->size(); ++i) {
      const auto& value = (*found)->at(i);
      if (i) out += "|";
      if (const auto* s = std::get_if<std::string>(&value))
        out += *s;
      else if (const auto* n = std::get_if<std::int64_t>(&value))
        out += std::to_string(*n);
      else
        out += "NULL";
    }
    return out;
  }
  // Adds up the run rows, the audit rows and the integrations that have a sync time, so zero means
  // that none of the three was touched.
  std::int64_t writes() {
    return count(
        "SELECT (SELECT COUNT(*) FROM integration_runs) + (SELECT COUNT(*) FROM audit_log) + "
        "(SELECT COUNT(*) FROM integrations WHERE last_sync_at IS NOT NULL)");
  }
};

TEST_F(SyncRunTest, AScheduledSyncOfThreeEventsIsRecordedAndAutoConfirmFollows) {
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"green_only"})");
  // The fake provider only returns counts and creates no events, so the draft booked at the end is
  // this one: auto-confirm also takes drafts that were waiting before the run.
  add_draft("left-from-before", suggestion());
  fake_->answer = [] { return SyncOutcome{"cursor-2", "note", 3, 1}; };
  mendavor::testing::LogCapture log;
  auto outcome = sync();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, (SyncOutcome{"cursor-2", "note", 3, 1}));
  EXPECT_EQ(fake_->seen_token, "secret-token") << "the provider gets the opened credentials";
  EXPECT_EQ(row("last_sync_status, last_sync_error, last_cursor"), "ok|NULL|cursor-2");
  EXPECT_EQ(row("integration_id, company_id, status, events_processed, error, trigger", "integration_runs"),
            "int1|default|ok|3|NULL|scheduled");
  // The audit row has no user, since a scheduled run is not started by one. Of the outcome's
  // counts only the three processed events appear, not the skipped one.
  EXPECT_EQ(row("action, entity_type, entity_id, details, user_id", "audit_log"),
            "integration.sync|integration|int1|outcome=ok, events=3|NULL");
  auto at = mendavor::clock::parse_rfc3339(row("last_sync_at"));
  EXPECT_TRUE(at);
  EXPECT_EQ(count("SELECT length(id) FROM integration_runs"), 36);
  EXPECT_EQ(count("SELECT started_at <= finished_at FROM integration_runs"), 1);
  EXPECT_EQ(text("SELECT match_status FROM integration_events"), "auto_booked");
  EXPECT_TRUE(log.contains(log::Level::info, "auto-confirmed 1 drafts for integration int1"));

  // The next run starts from the stored cursor.
  ASSERT_TRUE(sync(SyncTrigger::Manual));
  EXPECT_EQ(fake_->seen_cursor, "cursor-2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1) << "a manual run writes no audit row";
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_runs WHERE trigger = 'manual'"), 1);
}

TEST_F(SyncRunTest, ANetworkFailureIsRecordedKeepsTheCursorAndSkipsAutoConfirm) {
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"always"})");
  // Starts from a good state, so the test can tell what a failure overwrites, the status, from
  // what it must keep, the cursor. Losing c1 would make the next run start from the beginning.
  ASSERT_TRUE(pool().execute("UPDATE integrations SET last_cursor = 'c1', last_sync_status = 'ok'"));
  add_draft("d", suggestion());
  fake_->answer = [] { return std::unexpected(IntegrationError::network("connection refused")); };
  mendavor::testing::LogCapture log;
  auto outcome = sync();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), IntegrationError::network("connection refused"));
  // The integration, the run row and the audit row keep only the message key; the full text with
  // "connection refused" goes to the log.
  EXPECT_EQ(row("last_sync_status, last_sync_error, last_cursor"), "error|error.integrations.network|c1");
  EXPECT_EQ(row("status, events_processed, error, trigger", "integration_runs"),
            "error|0|error.integrations.network|scheduled");
  EXPECT_EQ(row("details", "audit_log"), "outcome=error, events=0, error=error.integrations.network");
  // Mode "always" would have booked this draft after a good run, so its unchanged state shows that
  // the failure skipped auto-confirm.
  EXPECT_EQ(text("SELECT match_status FROM integration_events"), "pending_review");
  EXPECT_TRUE(log.contains(log::Level::error, "sync int1 (fake) failed: network error: connection refused"));
}

TEST_F(SyncRunTest, NoChangesClearsTheErrorKeepsTheCursorAndStillAutoConfirms) {
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"always"})");
  ASSERT_TRUE(
      pool().execute("UPDATE integrations SET last_cursor = 'c1', last_sync_error = 'error.integrations.network'"));
  add_draft("d", suggestion());
  ASSERT_TRUE(sync(SyncTrigger::Manual));
  // No events processed gives the status no_changes, not ok. The provider returned no new cursor,
  // and c1 stays instead of being replaced by NULL.
  EXPECT_EQ(row("last_sync_status, last_sync_error, last_cursor"), "no_changes|NULL|c1");
  EXPECT_EQ(row("status, events_processed", "integration_runs"), "no_changes|0");
  EXPECT_EQ(text("SELECT match_status FROM integration_events"), "auto_booked");
}

TEST_F(SyncRunTest, FailuresBeforeTheProviderIsCalledWriteNothing) {
  add_integration("int1");
  add_integration("off", "fake", "default", "{}", "BANK", false);
  add_integration("twin", "twinfield");
  add_integration("theirs", "fake", "other");
  add_integration("broken");
  // Replaces the stored credentials with a blob too short to decrypt, so the run fails while
  // opening them, still before the provider is called.
  ASSERT_TRUE(pool().execute("UPDATE integrations SET credentials_encrypted = zeroblob(27) WHERE id = 'broken'"));
  mendavor::testing::LogCapture log;
  // An integration of another company gives the same not_found as an id that does not exist, so
  // the answer does not reveal that it is there.
  const std::pair<std::string_view, IntegrationError> cases[] = {
      {"off", IntegrationError::config("integration disabled")},
      {"twin", IntegrationError::unknown_provider("twinfield")},
      {"theirs", IntegrationError::not_found("theirs")},
      {"nothing", IntegrationError::not_found("nothing")},
      {"broken", IntegrationError::crypto("ciphertext too short")},
  };
  for (const auto& [id, expected] : cases) {
    auto outcome = sync(SyncTrigger::Scheduled, id);
    ASSERT_FALSE(outcome) << id;
    EXPECT_EQ(outcome.error(), expected) << id;
  }
  EXPECT_EQ(fake_->calls, 0);
  EXPECT_EQ(writes(), 0);
  // These refusals may be logged only below info level; anything louder fails the test with its
  // message.
  for (const auto& line : log.lines()) EXPECT_LT(line.level, log::Level::info) << line.message;
}

TEST_F(SyncRunTest, AFailingUpdateStillWritesTheRunRow) {
  add_integration("int1");
  // The trigger aborts updates on integrations but leaves inserts into other tables alone. The run
  // row below can only appear if it does not depend on that update succeeding.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER no_updates BEFORE UPDATE ON integrations BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
  fake_->answer = [] { return SyncOutcome{std::nullopt, std::nullopt, 2, 0}; };
  auto outcome = sync();
  // The caller still gets the provider's outcome: failing to record the state on the integration
  // does not turn a good sync into an error.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->events_processed, 2u);
  EXPECT_EQ(row("status, events_processed", "integration_runs"), "ok|2");
  EXPECT_EQ(row("last_sync_at"), "NULL");
}

}  // namespace
}  // namespace mendavor::integrations::testing
