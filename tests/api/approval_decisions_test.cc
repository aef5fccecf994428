// The approvers' side of the approvals module: the pending lists and their count, the request
// history of a booking, and the decision (four eyes, once only, the release of a held booking and
// the carrying out of held changes of ledger accounts, relations, journals and companies). The
// rows a decision on a booking's request writes are tested on approvals/approval_decisions.h in
// tests/approvals/, the applier of held changes on master_data/held_change_apply.h in
// tests/master_data/.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

class ApprovalDecisionsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1600", "4000"});
    admin_id_ = add_user("keeper", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
    member_id_ = add_user("approver", {{"default", "Boekhouder"}});
    member_ = session_header(add_session(member_id_));
    // The journal that the booking rules name.
    ASSERT_TRUE(pool().execute(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', "
        "'Memoriaal', 'Memorial')"));
    auto group = pool().fetch_one("SELECT id FROM groups WHERE company_id = 'default' AND name = 'Boekhouder'");
    ASSERT_TRUE(group);
    group_ = group->lenient_text("id").value_or("");
  }
  void rule(std::string_view name, std::string_view mode, std::string_view trigger) {
    auto created = call_json("POST", "/api/v1/approvals/rules/create", {admin_},
                             fmt::format(R"({{"name":"{}","mode":"{}","approver_group_id":"{}","trigger":{}}})", name,
                                         mode, group_, trigger));
    ASSERT_EQ(created.status, 200) << created.body;
  }
  // A MEMO booking of 121.00 by the administrator: its id.
  std::int64_t book() {
    auto booked = call_json(
        "POST", "/api/v1/journals/book?force=true", {admin_},
        R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,)"
        R"("fiscal_year":2024,"date":"2024-03-05","lines":[)"
        R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"100.00","debit_credit":"Debit"},)"
        R"({"line_nr":2,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"21.00","debit_credit":"Debit"},)"
        R"({"line_nr":3,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"121.00","debit_credit":"Credit"}]})");
    EXPECT_EQ(booked.status, 200) << booked.body;
    EXPECT_NE(booked.body.find(R"("approval":{"count":2,"hard_locked":true})"), std::string::npos) << booked.body;
    return body_json(booked).find("id")->as_i64().value();
  }
  std::string request_of(std::string_view mode) {
    auto row = pool().fetch_one("SELECT id FROM approval_requests WHERE mode = ?1", {mode});
    return row ? row->lenient_text("id").value_or("") : "";
  }
  http::Response decide(const std::pair<std::string, std::string>& who, std::string_view id, std::string_view decision,
                        std::string_view extra = "") {
    return call_json("POST", "/api/v1/approvals/decide", {who},
                     fmt::format(R"({{"id":"{}","decision":"{}"{}}})", id, decision, extra));
  }
  std::string text(std::string_view sql, const storage::Params& params = {}) {
    auto row = pool().fetch_one(sql, params);
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }
  std::string admin_id_, member_id_, group_;
  std::pair<std::string, std::string> admin_, member_;
};

constexpr std::string_view kMemo = R"({"type":"journal","journal_id":"MEMO"})";

TEST_F(ApprovalDecisionsTest, TheApproverListsDecidesAndReleasesTheHeldBooking) {
  rule("A", "soft", kMemo);
  rule("B", "hard", kMemo);
  std::int64_t id = book();

  auto listed = call("GET", "/api/v1/approvals/pending", {member_});
  ASSERT_EQ(listed.status, 200);
  auto items = body_json(listed).find("items")->as_array();
  ASSERT_EQ(items.size(), 2u) << listed.body;
  for (const auto& item : items) {
    EXPECT_EQ(item.find("kind")->as_string(), "transaction");
    EXPECT_EQ(item.find("transaction_id")->as_i64(), id);
    EXPECT_TRUE(item.find("pending_change_id")->is_null());
    EXPECT_TRUE(item.find("payload")->is_null());
    EXPECT_EQ(item.find("tx_description")->as_string(), "Huur");
    EXPECT_FALSE(item.find("is_posted")->as_bool());
  }
  // The debit sum of the booking, once per request and not doubled, credit lines left out.
  std::size_t totals = 0;
  for (auto at = listed.body.find(R"("debit_total":121.00,)"); at != std::string::npos;
       at = listed.body.find(R"("debit_total":121.00,)", at + 1)) {
    ++totals;
  }
  EXPECT_EQ(totals, 2u) << listed.body;
  // Not a member of the group: nothing, administrator or not; no session: nothing either.
  EXPECT_EQ(call("GET", "/api/v1/approvals/pending", {admin_}).body, R"({"items":[]})");
  EXPECT_EQ(call("GET", "/api/v1/approvals/pending-count", {member_}).body, R"({"count":2,"in_app":true})");
  EXPECT_EQ(call("GET", "/api/v1/approvals/pending-count", {admin_}).body, R"({"count":0,"in_app":true})");

  auto soft = decide(member_, request_of("soft"), "approve");
  EXPECT_EQ(soft.status, 200) << soft.body;
  EXPECT_EQ(soft.body, R"({"status":"approved"})");
  auto hard = decide(member_, request_of("hard"), "approve", R"(,"reason":"klopt")");
  EXPECT_EQ(hard.body, R"({"status":"approved"})");
  auto again = decide(member_, request_of("hard"), "reject");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(error_key(again), "error.approval.already_decided");

  auto history = call("GET", "/api/v1/approvals/for-transaction?transaction_id=" + std::to_string(id), {admin_});
  ASSERT_EQ(history.status, 200);
  auto decided = body_json(history).find("items")->as_array();
  ASSERT_EQ(decided.size(), 2u);
  for (const auto& item : decided) {
    EXPECT_EQ(item.find("status")->as_string(), "approved");
    EXPECT_EQ(item.find("decided_by")->as_string(), member_id_);
    EXPECT_EQ(item.find("decided_by_name")->as_string(), "approver");
    EXPECT_EQ(item.find("required_group_name")->as_string(), "Boekhouder");
  }
  // The body's reason reaches the store.
  EXPECT_EQ(text("SELECT decision_reason AS v FROM approval_requests WHERE mode = 'hard'"), "klopt");
}

TEST_F(ApprovalDecisionsTest, NobodyDecidesHisOwnRequestAndARejectionKeepsTheBookingHeld) {
  rule("A", "soft", kMemo);
  rule("B", "hard", kMemo);
  book();
  ASSERT_TRUE(pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, ?2)",
                             {admin_id_, group_}));
  EXPECT_EQ(call("GET", "/api/v1/approvals/pending-count", {admin_}).body, R"({"count":2,"in_app":true})");
  auto own = decide(admin_, request_of("hard"), "approve");
  EXPECT_EQ(own.status, 400);
  EXPECT_EQ(error_key(own), "error.approval.self_approval");

  auto rejected = decide(member_, request_of("hard"), "reject");
  EXPECT_EQ(rejected.body, R"({"status":"rejected"})");
  // Without a session (an API key, say) nobody is a member.
  auto anonymous = call_json("POST", "/api/v1/approvals/decide", {},
                             R"({"id":")" + request_of("soft") + R"(","decision":"approve"})");
  EXPECT_NE(anonymous.status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND status = 'pending'"), 1);
}

TEST_F(ApprovalDecisionsTest, RefusedInputNamesItsReason) {
  struct Case {
    std::string_view body;
    int status;
    std::string_view error;  // `error_key`, else `error`
  };
  const Case cases[] = {
      {R"({"id":"nope","decision":"Approve"})", 400, "error.approval.decision_invalid"},
      {R"({"id":"nope","decision":"approved"})", 400, "error.approval.decision_invalid"},
      {R"({"id":"nope","decision":""})", 400, "error.approval.decision_invalid"},
      {R"({"id":"nope","decision":"approve"})", 404, "ApprovalRequest 'nope' not found"},
  };
  for (const Case& c : cases) {
    auto answer = call_json("POST", "/api/v1/approvals/decide", {member_}, std::string(c.body));
    EXPECT_EQ(answer.status, c.status) << c.body;
    auto body = body_json(answer);
    const json::Value* key = body.find(c.status == 404 ? "error" : "error_key");
    ASSERT_NE(key, nullptr) << answer.body;
    EXPECT_EQ(key->as_string(), c.error) << c.body;
  }
  for (std::string_view query : {"", "?transaction_id=abc"}) {
    auto refused = call("GET", "/api/v1/approvals/for-transaction" + std::string(query), {member_});
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_EQ(refused.body.rfind("Failed to deserialize query string: ", 0), 0u) << refused.body;
  }
}

// A booking held until its approval may not be posted into a period that was closed meanwhile:
// that would change a closed period's figures. The approval is refused and nothing changes, and
// once the period is open again the same approval posts it.
TEST_F(ApprovalDecisionsTest, AHeldBookingIsNotPostedIntoAPeriodClosedWhileItWaited) {
  rule("A", "soft", kMemo);
  rule("B", "hard", kMemo);
  std::int64_t id = book();
  const std::string booking = std::to_string(id);
  ASSERT_EQ(call("POST", "/api/v1/periods?company_id=default&year=2024", {admin_}).status, 200);
  ASSERT_EQ(call("POST", "/api/v1/periods/close?company_id=default&year=2024&period=3", {admin_}).status, 200);

  auto refused = decide(member_, request_of("hard"), "approve");
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_EQ(error_key(refused), "error.period_closed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = ?1 AND is_posted = 0", {booking}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'hard' AND status = 'pending'"), 1);

  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Open' WHERE company_id = 'default' AND "
                     "fiscal_year = 2024 AND period_number = 3"));
  EXPECT_EQ(decide(member_, request_of("hard"), "approve").body, R"({"status":"approved"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = ?1 AND is_posted = 1", {booking}), 1);
}

TEST_F(ApprovalDecisionsTest, TheCountFollowsTheInAppSettingExactly) {
  rule("A", "soft", kMemo);
  rule("B", "hard", kMemo);
  book();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"true", R"({"count":2,"in_app":true})"},   {"1", R"({"count":2,"in_app":true})"},
      {"TRUE", R"({"count":0,"in_app":false})"},  {"yes", R"({"count":0,"in_app":false})"},
      {" true", R"({"count":0,"in_app":false})"}, {"0", R"({"count":0,"in_app":false})"},
  };
  for (const auto& [value, answer] : cases) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'approval.notify.in_app', ?1)",
        {value}));
    EXPECT_EQ(call("GET", "/api/v1/approvals/pending-count", {member_}).body, answer) << value;
    // The switch governs the badge only.
    EXPECT_EQ(body_json(call("GET", "/api/v1/approvals/pending", {member_})).find("items")->as_array().size(), 2u);
  }
}

TEST_F(ApprovalDecisionsTest, AnApprovedHeldLedgerAccountIsCreatedWholeOnce) {
  rule("Grootboek", "hard", R"({"type":"entity_change","entity_type":"ledger_account","operation":"create"})");
  const std::string account =
      R"({"company_id":"default","id":"8999","description":"Nieuw","account_type":"ProfitLoss","category":"K1","rgs_code":"WBedOvr"})";
  for (int i = 0; i < 3; ++i) {
    auto held = call_json("POST", "/api/v1/ledger", {admin_}, account);
    ASSERT_EQ(held.status, 200) << held.body;
    EXPECT_NE(held.body.find("pending_approval"), std::string::npos) << held.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE id = '8999'"), 0);
  auto listed = call("GET", "/api/v1/approvals/pending", {member_});
  auto items = body_json(listed).find("items")->as_array();
  ASSERT_EQ(items.size(), 3u) << listed.body;
  EXPECT_EQ(items[0].find("kind")->as_string(), "entity");
  EXPECT_TRUE(items[0].find("transaction_id")->is_null());
  EXPECT_TRUE(items[0].find("tx_date")->is_null());
  EXPECT_EQ(items[0].find("entity_type")->as_string(), "ledger_account");
  EXPECT_EQ(items[0].find("operation")->as_string(), "create");
  EXPECT_EQ(json::write_to_string(*items[0].find("debit_total")), "0");
  EXPECT_NE(items[0].find("payload")->as_string().find(R"("category":"K1")"), std::string::npos);

  auto ids = pool().fetch_all(
      "SELECT ar.id AS request, ar.pending_change_id AS change FROM approval_requests ar ORDER BY ar.rowid");
  ASSERT_TRUE(ids && ids->size() == 3u);
  auto request = [&](std::size_t i) { return (*ids)[i].lenient_text("request").value_or(""); };
  auto change = [&](std::size_t i) { return (*ids)[i].lenient_text("change").value_or(""); };

  EXPECT_EQ(decide(member_, request(0), "approve").body, R"({"status":"approved"})");
  EXPECT_EQ(text("SELECT category || '|' || rgs_code || '|' || description AS v FROM ledger_accounts "
                 "WHERE company_id = 'default' AND id = '8999'"),
            "K1|WBedOvr|Nieuw");
  EXPECT_EQ(text("SELECT status || '|' || decided_by || '|' || IFNULL(decision_reason, 'none') AS v "
                 "FROM pending_changes WHERE id = ?1",
                 {change(0)}),
            "applied|" + member_id_ + "|none");

  // The same id again: approved, but the change is rejected with the refusal and makes nothing.
  EXPECT_EQ(decide(member_, request(1), "approve").body, R"({"status":"approved"})");
  EXPECT_EQ(text("SELECT status AS v FROM pending_changes WHERE id = ?1", {change(1)}), "rejected");
  EXPECT_EQ(
      text("SELECT decision_reason AS v FROM pending_changes WHERE id = ?1", {change(1)}).rfind("insert ledger: ", 0),
      0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE id = '8999'"), 1);

  // A rejection discards the change with the approver's reason.
  EXPECT_EQ(decide(member_, request(2), "reject", R"(,"reason":"dubbel")").body, R"({"status":"rejected"})");
  EXPECT_EQ(text("SELECT status || '|' || decision_reason AS v FROM pending_changes WHERE id = ?1", {change(2)}),
            "rejected|dubbel");
}

TEST_F(ApprovalDecisionsTest, ApprovedHeldLedgerChangesAreMadeAsTheDirectRoutesMakeThem) {
  // Account 4000 is used by a booking; 8001 and 8002 are not.
  auto booked = call_json(
      "POST", "/api/v1/journals/book?force=true", {admin_},
      R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,)"
      R"("fiscal_year":2024,"date":"2024-03-05","lines":[)"
      R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"5.00","debit_credit":"Debit"},)"
      R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"5.00","debit_credit":"Credit"}]})");
  ASSERT_EQ(booked.status, 200) << booked.body;
  for (std::string_view id : {"4000", "8001", "8002"}) {
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) "
                       "VALUES ('default', ?1, 'Oud', 'Balance')",
                       {id}));
  }
  rule("Grootboek", "hard", R"({"type":"entity_change","entity_type":"ledger_account","operation":"any"})");
  struct Case {
    std::string_view method;
    std::string target;
    std::string body;
    std::string_view change_status;
    std::string_view reason_start;  // of the change's decision_reason; empty: NULL
    std::string_view check;         // what the account table says afterwards
    std::string_view expected;
  };
  const Case cases[] = {
      {"PUT", "/api/v1/ledger/update",
       R"({"company_id":"default","id":"8001","description":"Nieuw","account_type":"ProfitLoss","category":"K2","rgs_code":"WBedOvr"})",
       "applied", "",
       "SELECT description || '|' || account_type || '|' || category || '|' || rgs_code AS v FROM ledger_accounts "
       "WHERE id = '8001'",
       "Nieuw|ProfitLoss|K2|WBedOvr"},
      {"DELETE", "/api/v1/ledger/delete?id=8002", "", "applied", "",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM ledger_accounts WHERE id = '8002'", "0"},
      {"DELETE", "/api/v1/ledger/delete?id=4000", "", "rejected",
       "delete ledger: Cannot delete account '4000': 1 transaction lines reference it",
       "SELECT CAST(COUNT(*) AS TEXT) AS v FROM ledger_accounts WHERE company_id = 'default' AND id = '4000'", "1"},
  };
  for (const Case& c : cases) {
    auto held = c.body.empty() ? call(c.method, c.target, {admin_}) : call_json(c.method, c.target, {admin_}, c.body);
    ASSERT_EQ(held.status, 200) << held.body;
    ASSERT_NE(held.body.find("pending_approval"), std::string::npos) << held.body;
    std::string change(body_json(held).find("pending_change_id")->as_string());
    std::string request = text("SELECT id AS v FROM approval_requests WHERE pending_change_id = ?1", {change});
    EXPECT_EQ(decide(member_, request, "approve", R"(,"reason":"ok")").body, R"({"status":"approved"})");
    EXPECT_EQ(text("SELECT status AS v FROM pending_changes WHERE id = ?1", {change}), c.change_status) << c.target;
    std::string reason = text("SELECT decision_reason AS v FROM pending_changes WHERE id = ?1", {change});
    if (c.reason_start.empty()) {
      EXPECT_EQ(reason, "<null>") << c.target;
    } else {
      EXPECT_EQ(reason.rfind(c.reason_start, 0), 0u) << reason;
    }
    EXPECT_EQ(text(c.check), c.expected) << c.target;
  }
}

TEST_F(ApprovalDecisionsTest, AChangeWaitsForAllItsRequestsAndOneRejectionDiscardsIt) {
  const std::string trigger = R"({"type":"entity_change","entity_type":"ledger_account","operation":"create"})";
  rule("Zacht", "soft", trigger);
  rule("Streng", "hard", trigger);
  auto held = call_json("POST", "/api/v1/ledger", {admin_},
                        R"({"company_id":"default","id":"8999","description":"Nieuw","account_type":"ProfitLoss"})");
  ASSERT_NE(held.body.find("pending_approval"), std::string::npos) << held.body;
  std::string change(body_json(held).find("pending_change_id")->as_string());
  EXPECT_EQ(decide(member_, request_of("soft"), "approve").body, R"({"status":"approved"})");
  EXPECT_EQ(text("SELECT status AS v FROM pending_changes WHERE id = ?1", {change}), "pending");
  EXPECT_EQ(decide(member_, request_of("hard"), "reject", R"(,"reason":"nee")").body, R"({"status":"rejected"})");
  EXPECT_EQ(text("SELECT status || '|' || decision_reason AS v FROM pending_changes WHERE id = ?1", {change}),
            "rejected|nee");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE id = '8999'"), 0);
  for (std::string_view mode : {"soft", "hard"}) {
    EXPECT_EQ(error_key(decide(member_, request_of(mode), "approve")), "error.approval.already_decided") << mode;
  }
  // Another company does not see the request: it is not found there.
  ASSERT_TRUE(pool().execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('acme', 'Acme')"));
  auto elsewhere = decide(admin_, request_of("soft"), "approve", R"(,"company_id":"acme")");
  EXPECT_EQ(elsewhere.status, 404) << elsewhere.body;
}

TEST_F(ApprovalDecisionsTest, ApprovedHeldRelationJournalAndCompanyChangesAreMadeWhole) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R2', 'Oud'), "
                     "('default', 'R3', 'Gebruikt')"));
  rule("Relaties", "hard", R"({"type":"entity_change","entity_type":"relation","operation":"any"})");
  rule("Dagboeken", "hard", R"({"type":"entity_change","entity_type":"journal","operation":"create"})");
  rule("Bedrijven", "hard", R"({"type":"entity_change","entity_type":"company","operation":"create"})");
  auto relation = [](std::string_view id, std::string_view name, std::string_view contact, std::string_view iban) {
    return fmt::format(
        R"({{"company_id":"default","id":"{}","name":"{}","contact":"{}","tax_registration_country":"NL",)"
        R"("street_address":{{"street":"Dorpsstraat 1","city":"Ede","postal_code":"6711AA","country":"NL"}},)"
        R"("bank_accounts":[{{"account_nr":"{}"}}]}})",
        id, name, contact, iban);
  };
  const std::string relation_row =
      "SELECT name || '|' || contact || '|' || street_address_city || '|' || (SELECT GROUP_CONCAT(account_nr) FROM "
      "relation_bank_accounts b WHERE b.company_id = r.company_id AND b.relation_id = r.id) AS v FROM relations r "
      "WHERE company_id = 'default' AND id = ";
  struct Case {
    std::string_view method;
    std::string target;
    std::string body;
    std::string_view change_status;
    std::string_view reason;  // the change's decision_reason; "<null>" when none
    std::string check;        // what the tables say afterwards
    std::string_view expected;
  };
  const Case cases[] = {
      {"POST", "/api/v1/relations", relation("R1", "Jansen", "Piet", "NL01RABO"), "applied", "<null>",
       relation_row + "'R1'", "Jansen|Piet|Ede|NL01RABO"},
      {"PUT", "/api/v1/relations/update", relation("R2", "Nieuw", "Klaas", "NL02INGB"), "applied", "<null>",
       relation_row + "'R2'", "Nieuw|Klaas|Ede|NL02INGB"},
      // A booking line comes to name R3 while its delete waits: the delete is refused then.
      {"DELETE", "/api/v1/relations/delete?id=R3", "", "rejected",
       "delete relation: Cannot delete relation 'R3': 1 transaction lines reference it",
       "SELECT name AS v FROM relations WHERE company_id = 'default' AND id = 'R3'", "Gebruikt"},
      {"POST", "/api/v1/journals",
       R"({"company_id":"default","id":"ZZB","description":"Nieuw dagboek","journal_type":"Bank"})", "applied",
       "<null>",
       "SELECT description || '|' || journal_type AS v FROM journals WHERE company_id = 'default' AND id = 'ZZB'",
       "Nieuw dagboek|Bank"},
      // The company with its system groups and its periods, as the direct route makes it.
      {"POST", "/api/v1/companies", R"({"id":"nieuw","name":"Nieuw BV"})", "applied", "<null>",
       "SELECT name || '|' || (SELECT COUNT(*) FROM groups WHERE company_id = 'nieuw' AND is_system = 1) || '|' || "
       "(SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'nieuw') AS v FROM companies WHERE id = 'nieuw'",
       "Nieuw BV|5|12"},
  };
  for (const Case& c : cases) {
    auto held = c.body.empty() ? call(c.method, c.target, {admin_}) : call_json(c.method, c.target, {admin_}, c.body);
    ASSERT_EQ(held.status, 200) << c.target << held.body;
    ASSERT_NE(held.body.find("pending_approval"), std::string::npos) << c.target << held.body;
    std::string change(body_json(held).find("pending_change_id")->as_string());
    if (c.target.find("id=R3") != std::string::npos) {
      auto booked = call_json(
          "POST", "/api/v1/journals/book?force=true", {admin_},
          R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Levering","period_number":3,)"
          R"("fiscal_year":2024,"date":"2024-03-05","lines":[)"
          R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"5.00","debit_credit":"Debit","relation_id":"R3"},)"
          R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"5.00","debit_credit":"Credit"}]})");
      ASSERT_EQ(booked.status, 200) << booked.body;
    }
    std::string request = text("SELECT id AS v FROM approval_requests WHERE pending_change_id = ?1", {change});
    EXPECT_EQ(decide(member_, request, "approve").body, R"({"status":"approved"})") << c.target;
    EXPECT_EQ(text("SELECT status AS v FROM pending_changes WHERE id = ?1", {change}), c.change_status) << c.target;
    EXPECT_EQ(text("SELECT decision_reason AS v FROM pending_changes WHERE id = ?1", {change}), c.reason) << c.target;
    EXPECT_EQ(text(c.check), c.expected) << c.target;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
