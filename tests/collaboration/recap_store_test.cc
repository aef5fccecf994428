// The recap's store: the reference time a first visit starts and the seen mark moves, the five
// counts after it, and the newest audit entries behind the count of other changes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "collaboration/collaboration_rows.h"
#include "collaboration/recap_store.h"
#include "support/log_capture.h"
#include "support/migrated_database.h"

namespace mendavor::collaboration::testing {
namespace {

// The one reference time around which the tests place their rows: just before it, exactly on it or
// after it. The counts and the change list take this time as an argument, while the seen mark is
// kept in user_recap_state per user and company, so either side can be tested without the other.
// Tests write rows with explicit times, then compare the recap as short texts such as
// "bank_booked:2". Times are compared as text, which follows the clock because the fields run from
// year to second at a fixed width.
constexpr std::string_view kNoon = "2026-03-05 12:00:00";

class RecapStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    // The two journals differ in type because the count of new bookings depends on it. REPLACE
    // lets the insert succeed when a journal with that id is already present.
    run("INSERT INTO companies (id, name) VALUES ('acme', 'Acme');"
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
        "('default', 'BANK', 'Bank', 'Bank'), ('default', 'MEMO', 'Memoriaal', 'Memorial');");
  }

  void run(std::string_view sql) { ASSERT_TRUE(pool().execute_batch(sql)) << sql; }

  void add_audit(std::string_view company, std::string_view entity_type, std::string_view at,
                 std::string_view id = "x") {
    collaboration::testing::add_audit_entry(pool(), company, entity_type, at, id);
  }
  std::optional<std::string> seen(std::string_view user, std::string_view company = "default") {
    auto since = recap::last_seen_at(pool(), user, company);
    EXPECT_TRUE(since) << since.error().message();
    // A failed read also ends as no value here, which would look like a user without a visit. The
    // expectation above reports the failure first, so the two stay apart.
    return since.value_or(std::nullopt);
  }
  void seen_at_noon(std::string_view user = "user-admin") {
    // Writes the mark without the store, because start_recap and mark_seen take no time and a test
    // could not expect an exact value from them.
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO user_recap_state (user_id, company_id, last_seen_at) "
                       "VALUES (?1, 'default', ?2)",
                       {user, kNoon}));
  }
  // The counts as "type:count" texts, in order.
  std::vector<std::string> items(std::string_view company = "default") {
    std::vector<std::string> out;
    // recap_items answers a plain list and no error, so a kind whose count fails shows up merely
    // as a missing text.
    for (const recap::RecapItem& item : recap::recap_items(pool(), company, kNoon)) {
      out.push_back(fmt::format("{}:{}", item.type, item.count));
    }
    return out;
  }
  std::vector<recap::RecapChange> changes() {
    auto listed = recap::changes_since(pool(), "default", kNoon);
    EXPECT_TRUE(listed) << listed.error().message();
    return listed.value_or(std::vector<recap::RecapChange>{});
  }
};

TEST_F(RecapStoreTest, TheFirstVisitStartsTheClockOnceAndTheSeenMarkMovesIt) {
  EXPECT_EQ(seen("user-admin"), std::nullopt);
  recap::start_recap(pool(), "user-admin", "default");
  ASSERT_TRUE(seen("user-admin"));

  // A second first visit keeps the earlier time.
  seen_at_noon();
  // start_recap may create a mark but must not move one. If it overwrote, each new visit would
  // shift the reference time and hide changes the user has not seen.
  recap::start_recap(pool(), "user-admin", "default");
  EXPECT_EQ(seen("user-admin"), std::string(kNoon));

  ASSERT_TRUE(recap::mark_seen(pool(), "user-admin", "default"));
  const auto moved = seen("user-admin");
  // Stops the test when no mark is found, since the next line reads the value.
  ASSERT_TRUE(moved);
  EXPECT_GT(*moved, std::string(kNoon));

  // Each user and company keeps a time of its own; a mark without an earlier visit creates one.
  EXPECT_EQ(seen("user-jan"), std::nullopt);
  EXPECT_EQ(seen("user-admin", "acme"), std::nullopt);
  ASSERT_TRUE(recap::mark_seen(pool(), "user-piet", "acme"));
  EXPECT_TRUE(seen("user-piet", "acme"));
  EXPECT_EQ(seen("user-piet"), std::nullopt);
  // The two rows are user-admin in default and user-piet in acme. Asking for user-jan's mark, or
  // for admin's in acme, added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_recap_state"), 2);
}

TEST_F(RecapStoreTest, CountsEachKindAfterTheReferenceTimeAndListsTheOtherChanges) {
  seen_at_noon();
  run("INSERT INTO bank_staging_lines (id, company_id, statement_date, amount, debit_credit, dedup_hash, imported_at, "
      "status, booked_at) VALUES "
      "(1, 'default', '2026-03-05', '1', 'Credit', 'h1', '2026-03-05 11:00:00', 'booked', '2026-03-05 12:30:00'),"
      "(2, 'default', '2026-03-05', '1', 'Credit', 'h2', '2026-03-05 12:10:00', 'booked', '2026-03-05 12:20:00'),"
      "(3, 'default', '2026-03-05', '1', 'Credit', 'h3', '2026-03-05 12:10:00', 'unbooked', NULL),"
      "(4, 'default', '2026-03-05', '1', 'Credit', 'h4', '2026-03-05 12:00:00', 'unbooked', NULL),"
      "(5, 'acme', '2026-03-05', '1', 'Credit', 'h5', '2026-03-05 12:10:00', 'booked', '2026-03-05 12:20:00');"
      "INSERT INTO mailbox_messages (company_id, imap_uid, received_at, created_at) VALUES "
      "('default', 1, 'x', '2026-03-05 12:00:01'), ('default', 2, 'x', '2026-03-05 11:59:59');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "created_at) VALUES ('default', 1, 'MEMO', 'a', 3, 2026, '2026-03-05', '2026-03-05 12:05:00'),"
      "('default', 2, 'BANK', 'b', 3, 2026, '2026-03-05', '2026-03-05 12:05:00'),"
      "('default', 3, 'MEMO', 'c', 3, 2026, '2026-03-05', '2026-03-05 11:05:00');");
  add_audit("default", "company", "2026-03-05 12:01:00", "listed");
  add_audit("default", "company", std::string(kNoon), "same-second");
  add_audit("acme", "company", "2026-03-05 12:01:00", "other-company");
  // Entries of these four types lie after noon and would raise other_changes from 1 to 5 if they
  // were not left out.
  for (std::string_view left_out : {"bank", "journals", "transactions", "mailbox"}) {
    add_audit("default", left_out, "2026-03-05 12:02:00");
  }

  // A booking in a bank journal is no new booking; a time equal to the reference is not after it.
  EXPECT_EQ(items(), (std::vector<std::string>{"bank_imported:2", "bank_booked:2", "mailbox_received:1",
                                               "bookings_created:1", "other_changes:1"}));
  // Acme has no mail and no new bookings, and those kinds are absent instead of listed with a
  // zero.
  EXPECT_EQ(items("acme"), (std::vector<std::string>{"bank_imported:1", "bank_booked:1", "other_changes:1"}));
  const auto listed = changes();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].action, "POST");
  EXPECT_EQ(listed[0].entity_type, "company");
  EXPECT_EQ(listed[0].entity_id, "listed");
  EXPECT_EQ(listed[0].timestamp, "2026-03-05 12:01:00");
  // Reading changed nothing.
  EXPECT_EQ(seen("user-admin"), std::string(kNoon));
}

TEST_F(RecapStoreTest, TheChangeListHoldsTheNewestHundredWhileTheCountHoldsAll) {
  for (int i = 1; i <= 150; ++i) {
    // Every entry gets a second of its own, so the order is fixed: entry 51 falls at 13:00:51 and
    // entry 150 at 13:02:30. The newest hundred are then 150 down to 51.
    add_audit("default", "settings", fmt::format("2026-03-05 13:{:02}:{:02}", i / 60, i % 60), std::to_string(i));
  }
  EXPECT_EQ(items(), std::vector<std::string>{"other_changes:150"});
  const auto listed = changes();
  ASSERT_EQ(listed.size(), 100u);
  EXPECT_EQ(listed.front().entity_id, "150");
  EXPECT_EQ(listed.back().entity_id, "51");
}

TEST_F(RecapStoreTest, AFailingCountCountsNothingAndIsLoggedAtWarn) {
  add_audit("default", "company", "2026-03-05 12:01:00");
  // Renaming the table makes the mail count's query fail while the other tables stay readable, so
  // one broken count can be seen not to take the rest with it.
  run("ALTER TABLE mailbox_messages RENAME TO mailbox_messages_away;");
  // The capture has to exist before items() runs, or the warning would be logged before anything
  // listens.
  mendavor::testing::LogCapture log;
  EXPECT_EQ(items(), std::vector<std::string>{"other_changes:1"});
  EXPECT_TRUE(log.contains(log::Level::warn, "recap count failed")) << "no warning logged";
}

}  // namespace
}  // namespace mendavor::collaboration::testing
