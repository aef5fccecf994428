// What keeps an approval request decidable and a held booking out of the books, through the
// routes: a rule names a group that exists; a group, rule or user whose removal would strand a
// pending request stays (409) or goes; the approvers' lists keep requests whose rule went before
// this held; and a booking that was never posted cannot be reversed. What each refusal keeps and
// each removal settles in the books is tested on the rooms (tests/approvals/, and the reversal in
// tests/bookings/).
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "approvals/guard_cases.h"

namespace mendavor::api::testing {
namespace {

using approvals::testing::Before;
using approvals::testing::GuardCase;
using approvals::testing::kGuardCases;
using approvals::testing::Target;

class ApprovalGuardTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    booker_id_ = add_user("keeper", {{"default", "Admin"}});
    booker_ = session_header(add_session(booker_id_));
    approver_id_ = add_user("approver", {{"default", "Boekhouder"}});
    approver_ = session_header(add_session(approver_id_));
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
        "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial');"
        "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Huur', 'ProfitLoss'), ('default', '1600', 'Crediteuren', 'Balance');"
        "INSERT INTO groups (company_id, id, name) VALUES ('default', 'grp-controle', 'Controle'), "
        "('default', 'grp-anders', 'Anders'), ('acme', 'grp-acme', 'Controle');"));
    join("grp-controle", approver_id_);
  }
  void join(std::string_view group, std::string_view user) {
    ASSERT_TRUE(pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, ?2)",
                               {user, group}));
  }
  http::Response approvals(std::string_view path, const std::string& body) {
    return call_json("POST", "/api/v1/approvals" + std::string(path), {booker_}, body);
  }
  std::string rule(std::string_view mode) {
    auto created = approvals("/rules/create", fmt::format(R"({{"name":"Memo","mode":"{}","approver_group_id":)"
                                                          R"("grp-controle","trigger":{{"type":"journal",)"
                                                          R"("journal_id":"MEMO"}}}})",
                                                          mode));
    EXPECT_EQ(created.status, 200) << created.body;
    return std::string(body_json(created).find("id")->as_string());
  }
  // A MEMO booking of 100.00 by the booker: its id.
  std::int64_t book() {
    auto booked = call_json(
        "POST", "/api/v1/journals/book?force=true", {booker_},
        R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,)"
        R"("fiscal_year":2024,"date":"2024-03-05","lines":[)"
        R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"100.00","debit_credit":"Debit"},)"
        R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"100.00","debit_credit":"Credit"}]})");
    EXPECT_EQ(booked.status, 200) << booked.body;
    return body_json(booked).find("id")->as_i64().value_or(0);
  }
  std::string request_id() {
    auto row = pool().fetch_one("SELECT id FROM approval_requests");
    return row ? row->lenient_text("id").value_or("") : "";
  }
  http::Response decide(const std::pair<std::string, std::string>& who, std::string_view decision) {
    return call_json("POST", "/api/v1/approvals/decide", {who},
                     fmt::format(R"({{"id":"{}","decision":"{}"}})", request_id(), decision));
  }
  http::Response reverse(std::int64_t id) {
    return call_json("POST", "/api/v1/transactions/reverse", {booker_}, fmt::format(R"({{"id":{}}})", id));
  }
  void prepare(Before before, std::string_view rule_id) {
    if (before == Before::Decide || before == Before::DecideAndRepointRule) {
      ASSERT_EQ(decide(approver_, "approve").status, 200);
    }
    if (before == Before::RepointRule || before == Before::DecideAndRepointRule) {
      auto repointed =
          approvals("/rules/update", fmt::format(R"({{"id":"{}","approver_group_id":"grp-anders"}})", rule_id));
      ASSERT_EQ(repointed.status, 200) << repointed.body;
    }
    if (before == Before::RequesterJoinsGroup) join("grp-controle", booker_id_);
    if (before == Before::SecondApproverJoins) {
      join("grp-controle", add_user(fmt::format("second-{}", ++approvers_), {{"default", "Boekhouder"}}));
    }
  }
  http::Response remove(Target target, std::string_view rule_id) {
    switch (target) {
      case Target::Group: return call_json("POST", "/api/v1/groups/delete", {booker_}, R"({"id":"grp-controle"})");
      case Target::Rule: return approvals("/rules/delete", fmt::format(R"({{"id":"{}"}})", rule_id));
      case Target::User: return call("DELETE", "/api/v1/auth/users/delete?id=" + approver_id_, {booker_});
    }
    return {};
  }

  std::string booker_id_, approver_id_;
  std::pair<std::string, std::string> booker_, approver_;
  int approvers_ = 0;  // approvers made after the first was deleted
};

TEST_F(ApprovalGuardTest, ARuleNamesAGroupOfItsOwnCompany) {
  struct Refused {
    std::string_view sent;
    std::string_view id;  // as the answer names it
    std::string_view why;
  };
  const Refused refused[] = {
      {"grp-nope", "grp-nope", "a group that does not exist"},
      {"grp-acme", "grp-acme", "a group of another company"},
      {" grp-nope ", "grp-nope", "trimmed, still none"},
  };
  for (const Refused& r : refused) {
    auto created = approvals("/rules/create", fmt::format(R"({{"name":"X","approver_group_id":"{}","trigger":)"
                                                          R"({{"type":"journal","journal_id":"MEMO"}}}})",
                                                          r.sent));
    EXPECT_EQ(created.status, 404) << r.why << ": " << created.body;
    EXPECT_EQ(error_key(created), "error.not_found") << r.why;
    EXPECT_EQ(json::to_string(*body_json(created).find("error_params")),
              fmt::format(R"({{"entity":"Group","id":"{}"}})", r.id))
        << r.why;
  }

  std::string id = rule("hard");
  for (const Refused& r : refused) {
    auto updated = approvals("/rules/update", fmt::format(R"({{"id":"{}","approver_group_id":"{}"}})", id, r.sent));
    EXPECT_EQ(updated.status, 404) << r.why << ": " << updated.body;
  }
  EXPECT_EQ(approvals("/rules/update", fmt::format(R"({{"id":"{}","approver_group_id":"grp-anders"}})", id)).status,
            200);
}

TEST_F(ApprovalGuardTest, RemovalsThatWouldStrandAPendingRequestAreRefused) {
  // What each case keeps or settles in the books is read back on the rooms.
  for (const GuardCase& c : kGuardCases) {
    SCOPED_TRACE(c.name);
    // Each case on books of its own: the rule, the booking under it, what comes between.
    ASSERT_TRUE(pool().execute_batch(
        "DELETE FROM approval_requests; DELETE FROM approval_rules; DELETE FROM transaction_lines; "
        "DELETE FROM transactions;"));
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO groups (company_id, id, name) "
                       "VALUES ('default', 'grp-controle', 'Controle')"));
    if (count("SELECT COUNT(*) FROM users WHERE id = ?1", {approver_id_}) == 0) {
      approver_id_ = add_user(fmt::format("approver-{}", ++approvers_), {{"default", "Boekhouder"}});
      approver_ = session_header(add_session(approver_id_));
    }
    ASSERT_TRUE(pool().execute("DELETE FROM user_groups WHERE group_id = 'grp-controle'"));
    join("grp-controle", approver_id_);

    std::string rule_id = rule(c.mode);
    book();
    prepare(c.before, rule_id);
    auto answer = remove(c.target, rule_id);
    EXPECT_EQ(answer.status, c.key.empty() ? 200 : 409) << answer.body;
    if (!c.key.empty()) {
      EXPECT_EQ(error_key(answer), c.key);
    }
  }
}

TEST_F(ApprovalGuardTest, ARefusalNamesTheRequestsAndARefusedRuleStaysInEveryList) {
  std::string rule_id = rule("hard");
  std::int64_t booking = book();
  auto refused = approvals("/rules/delete", fmt::format(R"({{"id":"{}"}})", rule_id));
  ASSERT_EQ(refused.status, 409);
  EXPECT_EQ(json::to_string(*body_json(refused).find("error_params")),
            fmt::format(R"({{"id":"{}","count":"1","requests":"{}"}})", rule_id, request_id()));
  auto history = call("GET", fmt::format("/api/v1/approvals/for-transaction?transaction_id={}", booking), {booker_});
  EXPECT_EQ(body_json(history).find("items")->as_array().size(), 1u) << history.body;
  auto pending = call("GET", "/api/v1/approvals/pending", {approver_});
  EXPECT_EQ(body_json(pending).find("items")->as_array().size(), 1u) << pending.body;
}

// Requests whose rule was deleted before deletions kept them: listed with an empty rule name, so
// the approvers see them and can decide, and the booking's history keeps them.
TEST_F(ApprovalGuardTest, RequestsOfARuleDeletedEarlierAreListedAndDecidable) {
  std::string rule_id = rule("hard");
  std::int64_t booking = book();
  ASSERT_TRUE(pool().execute("DELETE FROM approval_rules"));
  auto pending = call("GET", "/api/v1/approvals/pending", {approver_});
  auto items = body_json(pending).find("items")->as_array();
  ASSERT_EQ(items.size(), 1u) << pending.body;
  EXPECT_EQ(items[0].find("rule_id")->as_string(), rule_id);
  EXPECT_EQ(items[0].find("rule_name")->as_string(), "");
  EXPECT_EQ(call("GET", "/api/v1/approvals/pending-count", {approver_}).body, R"({"count":1,"in_app":true})");
  ASSERT_EQ(decide(approver_, "approve").status, 200);
  auto history = call("GET", fmt::format("/api/v1/approvals/for-transaction?transaction_id={}", booking), {booker_});
  auto decided = body_json(history).find("items")->as_array();
  ASSERT_EQ(decided.size(), 1u) << history.body;
  EXPECT_EQ(decided[0].find("status")->as_string(), "approved");
}

// A storno takes out of the books what its booking put in: a booking held back by a hard rule
// (pending, or rejected and so still held) put nothing in, and reversing it is refused.
TEST_F(ApprovalGuardTest, OnlyAPostedBookingIsReversed) {
  struct Case {
    std::string_view name;
    std::string_view decision;  // of the approver on the hard request; empty: none yet
    int status;
    std::string_view key;
  };
  const Case cases[] = {
      {"held, not decided", "", 409, "error.booking.not_posted"},
      {"held, rejected", "reject", 409, "error.booking.not_posted"},
      {"approved, so posted", "approve", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pool().execute_batch("DELETE FROM approval_requests; DELETE FROM approval_rules;"));
    rule("hard");
    std::int64_t booking = book();
    ASSERT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {booking}), 0);
    if (!c.decision.empty()) {
      ASSERT_EQ(decide(approver_, c.decision).status, 200);
    }
    auto answer = reverse(booking);
    EXPECT_EQ(answer.status, c.key.empty() ? 200 : 409) << answer.body;
    if (!c.key.empty()) {
      EXPECT_EQ(error_key(answer), c.key);
      EXPECT_EQ(json::to_string(*body_json(answer).find("error_params")), fmt::format(R"({{"id":"{}"}})", booking));
    }
  }
}

}  // namespace
}  // namespace mendavor::api::testing
