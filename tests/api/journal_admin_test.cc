// Journal administration: list, create through the approval gate, update and delete with its
// guard against journals that hold bookings.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/clock.h"

namespace mendavor::api::testing {
namespace {

// The same text serves as request body and, in the hard-rule test, as the expected payload_json,
// so key order and spacing matter. Doubled braces are fmt's escape for a literal brace. Values go
// in unescaped, so an id containing a quote would break the JSON.
std::string journal_json(std::string_view id, std::string_view company = "default",
                         std::string_view type = "Memorial") {
  return fmt::format(R"({{"company_id":"{}","id":"{}","description":"Dagboek {}","journal_type":"{}"}})", company, id,
                     id, type);
}

class JournalAdminTest : public ApiTest {
 protected:
  // The base set-up has to run first, since the user and the session are made with its helpers.
  // The clock then stands at midnight UTC on 15 May 2024.
  void SetUp() override {
    ApiTest::SetUp();
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
    clock::set_for_testing(
        clock::TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 5 / 15).time_since_epoch()));
  }
  http::Response create(const std::string& body) { return call_json("POST", "/api/v1/journals", {admin_}, body); }
  // Stores a rule for company default with approver group grp. ASSERT_TRUE returns from this
  // helper alone, so after a failed insert the test is marked failed but runs on. Pass 0 for
  // enabled to store a rule that is switched off.
  void add_rule(std::string_view id, std::string_view name, std::string_view trigger, std::string_view mode,
                int enabled = 1) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled) "
        "VALUES (?1, 'default', ?2, ?3, 'grp', ?4, ?5)",
        {id, name, trigger, mode, enabled}));
  }

  // Kept beside the session header because requested_by in pending_changes is compared with it.
  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(JournalAdminTest, CreateListUpdateDelete) {
  auto created = create(journal_json("ZZB"));
  EXPECT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body, R"({"status":"created","id":"ZZB"})");

  auto list = call("GET", "/api/v1/journals?company_id=default", {admin_});
  ASSERT_EQ(list.status, 200);
  auto journals = body_json(list);
  ASSERT_TRUE(journals.is_array());
  std::vector<std::string> ids;
  for (const auto& j : journals.as_array()) ids.push_back(j.find("id")->as_string());
  // An empty list would count as sorted too; the search for ZZB below rules that out.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Searching for the whole object as one string pins the field names, their order and the absence
  // of extra fields between them.
  EXPECT_NE(
      list.body.find(R"({"company_id":"default","id":"ZZB","description":"Dagboek ZZB","journal_type":"Memorial"})"),
      std::string::npos);

  auto updated = call_json("PUT", "/api/v1/journals/update", {admin_},
                           R"({"company_id":"default","id":"ZZB","description":"Bank 2","journal_type":"Bank"})");
  EXPECT_EQ(updated.body, R"({"status":"updated"})");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM journals WHERE id = 'ZZB' AND description = 'Bank 2' AND journal_type = 'Bank'"), 1);
  // A code the company does not have is not found, by the update and the delete alike.
  auto missing_update = call_json("PUT", "/api/v1/journals/update", {admin_}, journal_json("NOPE"));
  EXPECT_EQ(missing_update.status, 404);
  EXPECT_EQ(missing_update.body, R"({"error":"Journal 'NOPE' not found","error_key":"error.not_found",)"
                                 R"("error_params":{"entity":"Journal","id":"NOPE"}})");
  // The update must not fall back to inserting: the refused code still has no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'NOPE'"), 0);

  // The delete takes its key from the query string, not from a body. No company is given here, and
  // the journal of company default is the one removed.
  auto deleted = call("DELETE", "/api/v1/journals/delete?id=ZZB", {admin_});
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'ZZB'"), 0);
  // Repeating the delete is not a silent success: once the row is gone the same call answers 404.
  auto deleted_again = call("DELETE", "/api/v1/journals/delete?id=ZZB", {admin_});
  EXPECT_EQ(deleted_again.status, 404);
  EXPECT_EQ(error_key(deleted_again), "error.not_found");

  // Clearing beta's rows directly makes its list empty, which has to come back as an empty array
  // and not as null or an error.
  ASSERT_TRUE(pool().execute("DELETE FROM journals WHERE company_id = 'beta'"));
  auto empty = call("GET", "/api/v1/journals?company_id=beta", {admin_});
  EXPECT_EQ(empty.body, "[]");
}

TEST_F(JournalAdminTest, ACreateOfATakenIdIsRefusedBeforeTheGateAndChangesNothing) {
  ASSERT_EQ(create(journal_json("ZZB")).status, 200);
  // The rule is added after the first create, which it would otherwise hold. If the gate ran
  // before the duplicate check, the second create would answer pending_approval and leave a row in
  // pending_changes.
  add_rule("r1", "hold", R"({"type":"entity_change","entity_type":"journal","operation":"create"})", "hard");
  // Description and type differ from the stored journal, so an overwrite would show in the last
  // count.
  auto again = call_json("POST", "/api/v1/journals", {admin_},
                         R"({"company_id":"default","id":"ZZB","description":"other","journal_type":"Bank"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(error_key(again), "error.already_exists");
  EXPECT_EQ(body_json(again).find("error")->as_string(), "Journal 'ZZB' already exists in company 'default'");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'ZZB' AND description = 'Dagboek ZZB'"), 1);
}

TEST_F(JournalAdminTest, AHardRuleHoldsTheCreateAndRecordsWhoAsked) {
  // Two of the five rules match a journal create: r1 through its operation "any" and r2 by name.
  // One hard match is enough to hold the change, even with a soft one beside it.
  add_rule("r1", "a soft", R"({"type":"entity_change","entity_type":"journal","operation":"any"})", "soft");
  add_rule("r2", "b hard", R"({"type":"entity_change","entity_type":"journal","operation":"create"})", "hard");
  // Rules that do not apply to a journal create.
  add_rule("r3", "c off", R"({"type":"entity_change","entity_type":"journal","operation":"create"})", "hard", 0);
  // Had r3, r4 or r5 matched, the count of two approval requests below would be higher: r3 is
  // disabled, r4 names another entity type and r5 another operation.
  add_rule("r4", "d ledger", R"({"type":"entity_change","entity_type":"ledger_account","operation":"any"})", "hard");
  add_rule("r5", "e update", R"({"type":"entity_change","entity_type":"journal","operation":"update"})", "hard");

  auto held = create(journal_json("NEW"));
  // A held create also answers 200, so callers must read the status field to tell it from a
  // finished one.
  ASSERT_EQ(held.status, 200) << held.body;
  auto answer = body_json(held);
  EXPECT_EQ(answer.find("status")->as_string(), "pending_approval");
  std::string pc = answer.find("pending_change_id")->as_string();
  // The prefix takes 3 characters and the rest 32, which makes 35.
  EXPECT_TRUE(pc.starts_with("pc_") && pc.size() == 35) << pc;
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'NEW'"), 0);

  // entity_id IS NULL is selected as a number, so 1 means that the pending create has no entity id
  // yet.
  auto row = pool().fetch_one(
      "SELECT entity_type, operation, entity_id IS NULL AS no_entity, payload_json, requested_by, status "
      "FROM pending_changes WHERE id = ?1",
      {pc});
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(row->lenient_text("operation"), "create");
  EXPECT_EQ(row->lenient_int64("no_entity"), 1);
  EXPECT_EQ(row->lenient_text("payload_json"), journal_json("NEW"));
  EXPECT_EQ(row->lenient_text("requested_by"), admin_id_);
  EXPECT_EQ(row->lenient_text("status"), "pending");
  // The soft rule gets its request row as well, hence 2. Requests for a pending change carry
  // transaction_id 0 and point to it through pending_change_id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE pending_change_id = ?1 AND transaction_id = 0 "
                  "AND status = 'pending' AND required_group_id = 'grp'",
                  {pc}),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE pending_change_id = ?1 AND mode = 'hard'", {pc}), 1);

  // Update and delete pass whatever the rules say.
  EXPECT_EQ(call_json("PUT", "/api/v1/journals/update", {admin_}, journal_json("MEMO")).status, 200);
}

TEST_F(JournalAdminTest, ASoftRuleLetsTheCreateThroughAndRecordsItAsApplied) {
  add_rule("r1", "soft", R"({"type":"entity_change","entity_type":"journal","operation":"create"})", "soft");
  auto created = create(journal_json("SFT"));
  EXPECT_EQ(created.body, R"({"status":"created","id":"SFT"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'SFT'"), 1);
  // The applied change is kept in pending_changes too, so that table must be filtered on status to
  // find what is still waiting.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied' AND requested_by = ?1", {admin_id_}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND pending_change_id IS NOT NULL"), 1);
}

TEST_F(JournalAdminTest, AJournalWithBookingsIsNotDeleted) {
  ASSERT_EQ(create(journal_json("X")).status, 200);
  for (int i = 0; i < 3; ++i) {
    // The first of the three transactions is unposted (i == 0 gives is_posted 0), the other two
    // are posted. The refusal still says 3, so drafts block the delete as well; counting posted
    // ones alone would give 2.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES ('default', ?1, 'X', 'b', 1, 2024, '2024-01-10', ?2)",
        {i + 1, i == 0 ? 0 : 1}));
  }
  auto refused = call("DELETE", "/api/v1/journals/delete?company_id=default&id=X", {admin_});
  EXPECT_EQ(refused.status, 400);
  auto body = body_json(refused);
  EXPECT_EQ(body.find("error")->as_string(), "Cannot delete journal 'X': 3 transactions exist");
  EXPECT_EQ(body.find("error_key")->as_string(), "error.validation");
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'X'"), 1);

  // Without an id nothing is named: not found, and nothing is removed.
  auto journals_before = count("SELECT COUNT(*) FROM journals");
  // Comparing the total before and after would reveal a delete that ran without an id filter.
  EXPECT_EQ(call("DELETE", "/api/v1/journals/delete", {admin_}).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals"), journals_before);
}

TEST_F(JournalAdminTest, ACompanyOutOfReachIsRefused) {
  // The clerk is tied to acme alone, while both requests name beta in their body.
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  auto created = call_json("POST", "/api/v1/journals", {clerk}, journal_json("Q", "beta"));
  EXPECT_EQ(created.status, 403);
  auto updated = call_json("PUT", "/api/v1/journals/update", {clerk}, journal_json("MEMO", "beta"));
  EXPECT_EQ(updated.status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'Q'"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
