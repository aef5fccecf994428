// A decision on an approval request, called on the room: four eyes, once only, and the release of
// a held booking once no hard rule holds it any more; each refusal writes nothing.
#include <gtest/gtest.h>

#include "approvals/approval_decisions.h"
#include "approvals/approval_engine.h"
#include "bookings/bookings_fixture.h"
#include "support/user_rows.h"

namespace mendavor::approvals::testing {
namespace {

using bookings::booking;
using bookings::C;
using bookings::D;

// A held booking of acme by "user-keeper" under a soft and a hard journal rule decided by the
// group grp-1, whose member is "user-approver".
class ApprovalDecisionsTest : public bookings::BookingsTest {
 protected:
  void SetUp() override {
    BookingsTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO groups (company_id, id, name) VALUES ('acme', 'grp-1', 'Goedkeurders')"));
    for (std::string_view name : {"keeper", "approver"}) mendavor::testing::insert_user_row(pool(), name);
    member("user-approver");
    for (std::string_view mode : {"soft", "hard"}) {
      ASSERT_TRUE(
          pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) "
                         "VALUES (?1, 'acme', ?1, '{\"type\":\"journal\",\"journal_id\":\"MEM\"}', 'grp-1', ?1)",
                         {mode}));
    }
    Transaction held = booking("2024-03-05", {{"4000", "121.00", D}, {"1600", "121.00", C}});
    id_ = store(held);
    auto run = run_approval_rules(pool(), "acme", id_, held, {"user-keeper"});
    ASSERT_TRUE(run) << run.error().message;
    ASSERT_EQ(*run, (CreateResult{2, true}));
  }

  void member(std::string_view user) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('acme', ?1, 'grp-1')", {user}));
  }
  std::string request_of(std::string_view mode) {
    auto row = pool().fetch_one("SELECT id FROM approval_requests WHERE mode = ?1", {mode});
    return row ? row->lenient_text("id").value_or("") : "";
  }
  Result<std::string> decide(std::string_view mode, Verdict verdict, std::optional<std::string> user,
                             std::optional<std::string> reason = std::nullopt) {
    const auto no_change = [](storage::DbTransaction&, std::string_view,
                              const HeldChange&) -> std::expected<void, std::string> {
      return std::unexpected("no held change expected");
    };
    return decide_approval(pool(), "acme", {request_of(mode), verdict, std::move(reason), std::move(user)}, no_change);
  }
  std::int64_t is_posted() {
    return count("SELECT is_posted FROM transactions WHERE company_id = 'acme' AND id = ?1", {id_});
  }
  std::int64_t pending() { return count("SELECT COUNT(*) FROM approval_requests WHERE status = 'pending'"); }
  static void expect_refused(const Result<std::string>& refused, std::string_view key) {
    ASSERT_FALSE(refused) << key;
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation)) << refused.error().message();
    EXPECT_EQ(refused.error().text(), key);
  }

  std::int64_t id_ = 0;
};

TEST_F(ApprovalDecisionsTest, TheBookingIsReleasedOnceNoHardRuleHoldsItAndEachRequestIsDecidedOnce) {
  EXPECT_EQ(decide("soft", Verdict::approve, "user-approver"), "approved");
  EXPECT_EQ(is_posted(), 0);
  EXPECT_EQ(decide("hard", Verdict::approve, "user-approver", "klopt"), "approved");
  EXPECT_EQ(is_posted(), 1);
  expect_refused(decide("hard", Verdict::reject, "user-approver"), "error.approval.already_decided");
  EXPECT_EQ(is_posted(), 1);

  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE status = 'approved' AND decided_by = 'user-approver'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'hard' AND decision_reason = 'klopt'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND decision_reason IS NULL"), 1);
}

TEST_F(ApprovalDecisionsTest, NobodyDecidesHisOwnRequestAndARejectionKeepsTheBookingHeld) {
  member("user-keeper");
  expect_refused(decide("hard", Verdict::approve, "user-keeper"), "error.approval.self_approval");
  EXPECT_EQ(pending(), 2);

  EXPECT_EQ(decide("hard", Verdict::reject, "user-approver"), "rejected");
  EXPECT_EQ(is_posted(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND status = 'pending'"), 1);

  // Without a user (an API key, say) nobody is a member.
  expect_refused(decide("soft", Verdict::approve, std::nullopt), "error.approval.group_mismatch");
  expect_refused(decide("soft", Verdict::approve, "user-nobody"), "error.approval.group_mismatch");
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND status = 'pending'"), 1);

  auto unknown = decide_approval(pool(), "acme", {"apr_none", Verdict::approve, std::nullopt, "user-approver"}, {});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(unknown.error().entity(), "ApprovalRequest");
}

}  // namespace
}  // namespace mendavor::approvals::testing
