// The guards that keep a pending approval request decidable, called on the rooms as the deletions
// run them: a group that a rule names or a pending request waits for stays, a rule whose hard
// request holds its booking stays (its soft requests are cancelled with it), and the last possible
// approver of a request stays; each refusal changes nothing.
#include <gtest/gtest.h>

#include <cctype>

#include "approvals/approval_decisions.h"
#include "approvals/approval_engine.h"
#include "approvals/guard_cases.h"
#include "approvals/pending_guard.h"
#include "approvals/rule_store.h"
#include "bookings/bookings_fixture.h"
#include "support/user_rows.h"
#include "users/group_store.h"
#include "users/user_admin_store.h"

namespace mendavor::approvals::testing {
namespace {

using bookings::booking;
using bookings::C;
using bookings::D;

// Acme's groups grp-controle (with "user-approver") and grp-anders, and the booker "user-keeper".
class PendingGuardTest : public bookings::BookingsTest {
 protected:
  void SetUp() override {
    BookingsTest::SetUp();
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO groups (company_id, id, name) VALUES ('acme', 'grp-controle', 'Controle'), "
        "('acme', 'grp-anders', 'Anders');"
        "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEM', 'Memoriaal', "
        "'Memorial');"));
    for (std::string_view name : {"keeper", "approver"}) mendavor::testing::insert_user_row(pool(), name);
    join("user-approver");
  }

  void join(std::string_view user) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('acme', ?1, 'grp-controle')", {user}));
  }
  // Rule "r" on journal MEM decided by grp-controle, and a booking by the keeper under it: its id.
  std::int64_t book_under_rule(std::string_view mode) {
    EXPECT_TRUE(
        pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) "
                       "VALUES ('r', 'acme', 'Memo', '{\"type\":\"journal\",\"journal_id\":\"MEM\"}', "
                       "'grp-controle', ?1)",
                       {mode}));
    Transaction held = booking("2024-03-05", {{"4000", "100.00", D}, {"1600", "100.00", C}});
    const std::int64_t id = store(held);
    auto run = run_approval_rules(pool(), "acme", id, held, {"user-keeper"});
    EXPECT_TRUE(run) << run.error().message;
    return id;
  }
  std::string request_id() {
    auto row = pool().fetch_one("SELECT id FROM approval_requests");
    return row ? row->lenient_text("id").value_or("") : "";
  }
  void approve() {
    auto decided = decide_approval(pool(), "acme", {request_id(), Verdict::approve, std::nullopt, "user-approver"}, {});
    ASSERT_TRUE(decided) << decided.error().message();
  }
  void prepare(Before before) {
    if (before == Before::Decide || before == Before::DecideAndRepointRule) approve();
    if (before == Before::RepointRule || before == Before::DecideAndRepointRule) {
      ASSERT_TRUE(
          update_approval_rule(pool(), "acme", {.id = "r", .approver_group_id = "grp-anders"}, "2024-03-05 12:00:00"));
    }
    if (before == Before::RequesterJoinsGroup) join("user-keeper");
    if (before == Before::SecondApproverJoins) join(mendavor::testing::insert_user_row(pool(), "second"));
  }
  // The deletion as the routes run it, with the guard inside its transaction.
  Result<void> remove(Target target) {
    switch (target) {
      case Target::Group:
        return users::store_group_deletion(pool(), "acme", "grp-controle", [](storage::DbTransaction& db) {
          return require_group_not_needed(db, "acme", "grp-controle");
        });
      case Target::Rule: return delete_approval_rule(pool(), "acme", "r");
      case Target::User:
        return users::delete_user_account(pool(), "user-approver", [](storage::DbTransaction& db) {
          return require_other_approvers(db, "user-approver");
        });
    }
    return {};
  }
  std::string text(std::string_view sql, const storage::Params& params) {
    auto row = pool().fetch_one(sql, params);
    EXPECT_TRUE(row) << sql;
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }
};

// Each case on books of its own: the rule, the booking under it, what comes between.
class PendingGuardCaseTest : public PendingGuardTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PendingGuardCaseTest, ARemovalThatWouldStrandAPendingRequestIsRefusedOrSettlesIt) {
  const GuardCase& c = GetParam();
  const std::int64_t id = book_under_rule(c.mode);
  prepare(c.before);
  auto removed = remove(c.target);
  if (c.key.empty()) {
    EXPECT_TRUE(removed) << removed.error().message();
  } else {
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().is(DomainError::Kind::Conflict)) << removed.error().message();
    EXPECT_TRUE(removed.error().key().starts_with(std::string(c.key) + "|")) << removed.error().key();
  }
  EXPECT_EQ(text(c.read_back, {id}), c.expected);
}

// The case's name in camel case, its letters and digits only.
std::string case_name(const ::testing::TestParamInfo<GuardCase>& info) {
  std::string name;
  bool word_start = true;
  for (char c : info.param.name) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (kept) name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = !kept;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingGuardCaseTest, ::testing::ValuesIn(kGuardCases), case_name);

TEST_F(PendingGuardTest, ARefusalNamesTheRequestsItWouldStrand) {
  book_under_rule("hard");
  auto refused = remove(Target::Rule);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().key(), "error.approval.rule_has_pending|id=r&count=1&requests=" + request_id());
}

// Requests whose rule went before deletions kept them stay in the approver's list, with an empty
// rule name, and in the booking's history, and a decision still releases the booking.
TEST_F(PendingGuardTest, RequestsOfARuleDeletedEarlierAreListedAndDecidable) {
  const std::int64_t id = book_under_rule("hard");
  ASSERT_TRUE(pool().execute("DELETE FROM approval_rules"));
  auto pending = list_pending_approvals(pool(), "acme", "user-approver");
  ASSERT_TRUE(pending) << pending.error().message();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().rule_id, "r");
  EXPECT_EQ(pending->front().rule_name, "");
  const PendingCount counted = count_pending_approvals(pool(), "acme", "user-approver");
  EXPECT_EQ(counted.count, 1);
  EXPECT_TRUE(counted.in_app);
  approve();
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), 1);
  auto history = list_transaction_approvals(pool(), "acme", id);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ(history->front().status, "approved");
}

}  // namespace
}  // namespace mendavor::approvals::testing
