// The recap of changes under /api/v1/recap: the first visit that starts the clock, the answers of
// the counts and the change list, the seen mark, and which user a route acts for. What each count
// and the change list select, and the stored reference times, are tested on
// collaboration/recap_store.h in tests/collaboration/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "collaboration/collaboration_rows.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kNoon = "2026-03-05 12:00:00";

class RecapTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1100", "4000"});
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    run("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
        "('default', 'BANK', 'Bank', 'Bank'), ('default', 'MEMO', 'Memoriaal', 'Memorial');");
  }

  void run(std::string_view sql) { ASSERT_TRUE(pool().execute_batch(sql)) << sql; }

  http::Response get(std::string_view path = "", std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/recap{}{}", path, query), {admin_});
  }

  // The admin last looked at company default at noon.
  void seen_at_noon() {
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO user_recap_state (user_id, company_id, last_seen_at) "
                       "VALUES ('user-admin', 'default', ?1)",
                       {kNoon}));
  }

  void add_audit(std::string_view company, std::string_view entity_type, std::string_view at,
                 std::string_view id = "x") {
    collaboration::testing::add_audit_entry(pool(), company, entity_type, at, id);
  }

  std::optional<std::string> stored(std::string_view user = "user-admin") {
    auto row = pool().fetch_optional(
        "SELECT last_seen_at FROM user_recap_state WHERE user_id = ?1 AND company_id = 'default'", {user});
    EXPECT_TRUE(row);
    return row && *row ? (*row)->lenient_text("last_seen_at") : std::nullopt;
  }

  std::string booking(std::string_view journal) {
    return fmt::format(
        R"({{"company_id":"default","id":0,"journal_id":"{}","description":"Huur","period_number":3,"fiscal_year":2026,"date":"2026-03-05",)"
        R"("lines":[{{"line_nr":1,"account_id":"4000","effective_date":"2026-03-05","description":"d","amount":"10.00",)"
        R"("debit_credit":"Debit"}},{{"line_nr":2,"account_id":"1100","effective_date":"2026-03-05","description":"c",)"
        R"("amount":"10.00","debit_credit":"Credit"}}]}})",
        journal);
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(RecapTest, TheFirstVisitStartsTheClockAndABankBookingIsNoNewBooking) {
  auto first = get();
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"first_visit":true,"items":[]})");
  const auto since = stored();
  ASSERT_TRUE(since);

  auto second = get();
  EXPECT_EQ(second.body, fmt::format(R"({{"first_visit":false,"since":"{}","items":[]}})", *since));

  // Back a minute, so that the bookings below come after it.
  run("UPDATE user_recap_state SET last_seen_at = datetime('now', '-1 minute')");
  for (std::string_view journal : {"BANK", "MEMO"}) {
    auto booked = call_json("POST", "/api/v1/journals/book?force=true", {admin_}, booking(journal));
    ASSERT_EQ(booked.status, 200) << booked.body;
  }
  if (state_.audit_writer) state_.audit_writer->flush();
  auto later = get();
  EXPECT_EQ(later.body, fmt::format(R"({{"first_visit":false,"since":"{}","items":[{{"type":"bookings_created",)"
                                    R"("count":1}}]}})",
                                    *stored()));
}

TEST_F(RecapTest, TheCountsAndTheChangeListAreAnsweredInTheirForms) {
  seen_at_noon();
  run("INSERT INTO bank_staging_lines (id, company_id, statement_date, amount, debit_credit, dedup_hash, imported_at, "
      "status, booked_at) VALUES "
      "(1, 'default', '2026-03-05', '1', 'Credit', 'h1', '2026-03-05 12:10:00', 'booked', '2026-03-05 12:20:00');"
      "INSERT INTO mailbox_messages (company_id, imap_uid, received_at, created_at) VALUES "
      "('default', 1, 'x', '2026-03-05 12:00:01');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "created_at) VALUES ('default', 1, 'MEMO', 'a', 3, 2026, '2026-03-05', '2026-03-05 12:05:00');");
  add_audit("default", "company", "2026-03-05 12:01:00", "listed");

  auto recap = get();
  ASSERT_EQ(recap.status, 200) << recap.body;
  EXPECT_EQ(recap.body,
            R"({"first_visit":false,"since":"2026-03-05 12:00:00","items":[{"type":"bank_imported","count":1},)"
            R"({"type":"bank_booked","count":1},{"type":"mailbox_received","count":1},)"
            R"({"type":"bookings_created","count":1},{"type":"other_changes","count":1}]})");
  auto changes = get("/changes");
  ASSERT_EQ(changes.status, 200) << changes.body;
  EXPECT_EQ(changes.body, R"({"items":[{"action":"POST","entity_type":"company","entity_id":"listed",)"
                          R"("timestamp":"2026-03-05 12:01:00"}]})");
}

TEST_F(RecapTest, BeforeAnyVisitTheChangeListIsEmptyAndCreatesNoState) {
  add_audit("default", "company", "2026-03-05 12:01:00");
  auto changes = get("/changes");
  ASSERT_EQ(changes.status, 200) << changes.body;
  EXPECT_EQ(changes.body, R"({"items":[]})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_recap_state"), 0);
}

TEST_F(RecapTest, TheSeenMarkMovesTheReferenceTimeToNow) {
  seen_at_noon();
  add_audit("default", "company", "2026-03-05 12:01:00");
  auto seen = call("POST", "/api/v1/recap/seen", {admin_});
  ASSERT_EQ(seen.status, 200) << seen.body;
  EXPECT_EQ(seen.body, R"({"status":"seen"})");
  const auto since = stored();
  ASSERT_TRUE(since);
  EXPECT_GT(*since, std::string(kNoon));
  EXPECT_EQ(get().body, fmt::format(R"({{"first_visit":false,"since":"{}","items":[]}})", *since));
  EXPECT_EQ(get("/changes").body, R"({"items":[]})");
}

TEST_F(RecapTest, EachUserKeepsItsOwnReferenceTimeAndAKeyActsForItsOwner) {
  seen_at_noon();
  std::string jan = add_user("jan", {{"default", "Boekhouder"}}, {"default"});
  auto key = bearer(add_api_key(jan, "default"));
  auto first = call("GET", "/api/v1/recap", {key});
  EXPECT_EQ(first.body, R"({"first_visit":true,"items":[]})");
  EXPECT_TRUE(stored(jan));
  EXPECT_EQ(stored(), std::string(kNoon));
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_recap_state WHERE user_id = 'unknown'"), 0);

  // A seen mark without an earlier visit creates the state.
  std::string piet = add_user("piet", {{"acme", "Boekhouder"}}, {"acme"});
  auto seen = call("POST", "/api/v1/recap/seen?company_id=acme", {session_header(add_session(piet))});
  EXPECT_EQ(seen.status, 200) << seen.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_recap_state WHERE user_id = ?1 AND company_id = 'acme'", {piet}), 1);
  // Only the companies the caller reaches.
  auto refused = call("GET", "/api/v1/recap?company_id=default", {session_header(add_session(piet))});
  EXPECT_EQ(refused.status, 403);
}

TEST_F(RecapTest, AFailingCountLeavesTheOtherCountsAnswered) {
  seen_at_noon();
  add_audit("default", "company", "2026-03-05 12:01:00");
  run("ALTER TABLE mailbox_messages RENAME TO mailbox_messages_away;");
  auto recap = get();
  ASSERT_EQ(recap.status, 200) << recap.body;
  EXPECT_EQ(json::to_string(*body_json(recap).find("items")), R"([{"type":"other_changes","count":1}])");
}

}  // namespace
}  // namespace mendavor::api::testing
