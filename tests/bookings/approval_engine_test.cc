// The approval engine: stored triggers, matching, and the run for a new booking with its failure
// path (the booking is held, never left posted).
#include "approvals/approval_engine.h"
#include "approvals/rule_store.h"
#include "json/record.h"

#include <gtest/gtest.h>

#include "bookings_fixture.h"

namespace mendavor::approvals {
namespace {

using bookings::booking;
using bookings::C;
using bookings::D;
using bookings::dec;

TEST(RuleTriggerTest, ReadsStoredTriggersAndRefusesWhatDoesNotRead) {
  const std::pair<std::string_view, std::optional<RuleTrigger>> cases[] = {
      {R"({"type":"journal","journal_id":"MEMO"})", JournalTrigger{"MEMO"}},
      {R"({"journal_id":" MEMO ","amount":"5","type":"journal"})", JournalTrigger{" MEMO "}},  // type last, extras
      {R"({"type":"amount_over","amount":"5e3","side":"debit"})", AmountOverTrigger{dec("5000"), "debit"}},
      {R"(["journal_and_amount","INK","1000.50","credit"])", JournalAndAmountTrigger{"INK", dec("1000.50"), "credit"}},
      {R"( {"type":"entity_change","entity_type":"journal","operation":"any"} )",
       EntityChangeTrigger{"journal", "any"}},
      {"{}", std::nullopt},
      {"", std::nullopt},
      {R"({"type":"Journal","journal_id":"MEMO"})", std::nullopt},
      {R"({"type":"journal"})", std::nullopt},
      {R"({"type":"journal","journal_id":"A","journal_id":"B"})", std::nullopt},
      {R"({"type":"amount_over","amount":5000,"side":"debit"})", std::nullopt},
      {R"({"type":"amount_over","amount":"1000,50","side":"debit"})", std::nullopt},
      {R"({"type":"journal","journal_id":"MEMO"} x)", std::nullopt},
      {R"(["journal"])", std::nullopt},
      {R"(["journal","MEMO","extra"])", std::nullopt},
      {R"("journal")", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    auto trigger = read_stored_trigger(text);
    EXPECT_EQ(trigger, expected) << text;
    if (const auto* a = trigger ? std::get_if<JournalAndAmountTrigger>(&*trigger) : nullptr) {
      EXPECT_EQ(a->amount.to_string(), "1000.50");  // the fraction digits as sent
    }
  }
}

TEST(RuleTriggerTest, MatchesBookingsOnJournalAndLargestLineOfOneSide) {
  auto b = booking("2024-03-01", {{"4000", "4999.99", D}, {"4100", "4999.99", D}, {"1000", "9999.98", C}}, "INK");
  auto exact = booking("2024-03-01", {{"4000", "5000.00", D}, {"1000", "5000.00", C}}, "INK");
  auto debit_only = booking("2024-03-01", {{"4000", "7000", D}}, "INK");
  const std::tuple<RuleTrigger, const Transaction*, bool> cases[] = {
      {JournalTrigger{"INK"}, &b, true},
      {JournalTrigger{"ink"}, &b, false},
      {AmountOverTrigger{dec("5000"), "debit"}, &exact, true},  // 5000.00 >= 5000
      {AmountOverTrigger{dec("5000"), "debit"}, &b, false},     // lines, not their sum
      {AmountOverTrigger{dec("5000"), "credit"}, &b, true},
      {AmountOverTrigger{dec("1"), "credit"}, &debit_only, false},  // no credit line: zero
      {AmountOverTrigger{dec("5000"), "Debit"}, &b, true},          // anything but "debit" is credit
      {JournalAndAmountTrigger{"MEMO", dec("1"), "debit"}, &exact, false},
      {JournalAndAmountTrigger{"INK", dec("5000"), "debit"}, &exact, true},
      {EntityChangeTrigger{"journal", "any"}, &b, false},
  };
  for (const auto& [trigger, t, expected] : cases) {
    EXPECT_EQ(trigger_matches(trigger, *t), expected) << trigger.index() << " " << t->lines[0].amount.to_string();
  }
}

class ApprovalEngineTest : public bookings::BookingsTest {
 protected:
  void rule(std::string_view id, std::string_view name, std::string_view trigger, std::string_view mode,
            bool enabled = true, int sort_order = 0) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order) "
        "VALUES (?1, 'acme', ?2, ?3, 'grp-1', ?4, ?5, ?6)",
        {id, name, trigger, mode, enabled, sort_order}));
  }
  std::int64_t is_posted(std::int64_t id) {
    return count("SELECT is_posted FROM transactions WHERE company_id = 'acme' AND id = ?1", {id});
  }
  std::int64_t requests() { return count("SELECT COUNT(*) FROM approval_requests"); }

  Transaction ink = booking("2024-03-01", {{"4000", "100.00", D}, {"1600", "100.00", C}}, "INK");
};

TEST_F(ApprovalEngineTest, WithoutApplyingRulesNothingIsWritten) {
  rule("r1", "Memo", R"({"type":"journal","journal_id":"MEMO"})", "hard");
  rule("r2", "Off", R"({"type":"journal","journal_id":"INK"})", "hard", false);
  rule("r3", "Broken", "{}", "hard");  // reads as the journal "" trigger
  auto id = store(ink);
  auto result = run_approval_rules(pool(), "acme", id, ink, {"keeper"});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (CreateResult{0, false}));
  EXPECT_EQ(requests(), 0);
  EXPECT_EQ(is_posted(id), 1);
}

TEST_F(ApprovalEngineTest, ASoftAndAHardRuleMakeTwoRequestsAndHoldTheBooking) {
  rule("r-hard", "B hard", R"({"type":"amount_over","amount":"100","side":"debit"})", "hard", true, 2);
  rule("r-soft", "A soft", R"({"type":"journal","journal_id":"INK"})", "soft", true, 2);
  auto id = store(ink);
  auto result = run_approval_rules(pool(), "acme", id, ink, {"keeper"});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (CreateResult{2, true}));
  EXPECT_EQ(is_posted(id), 0);
  auto rows = pool().fetch_all(
      "SELECT id, transaction_id, rule_id, mode, required_group_id, status FROM approval_requests ORDER BY mode DESC");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  for (const auto& row : *rows) {
    auto request_id = *row.text("id");
    EXPECT_EQ(request_id.size(), 36u);
    EXPECT_EQ(request_id.rfind("apr_", 0), 0u);
    EXPECT_EQ(request_id.find_first_not_of("0123456789abcdef", 4), std::string::npos) << request_id;
    EXPECT_EQ(*row.int64("transaction_id"), id);
    EXPECT_EQ(*row.text("required_group_id"), "grp-1");
    EXPECT_EQ(*row.text("status"), "pending");
  }
  EXPECT_EQ(*(*rows)[0].text("rule_id"), "r-soft");
  EXPECT_EQ(*(*rows)[1].text("rule_id"), "r-hard");
  EXPECT_NE(*(*rows)[0].text("id"), *(*rows)[1].text("id"));
}

TEST_F(ApprovalEngineTest, AFailingRunLeavesNoRequestAndHoldsTheBooking) {
  rule("r1", "One", R"({"type":"journal","journal_id":"INK"})", "soft");
  rule("r2", "Two", R"({"type":"journal","journal_id":"INK"})", "soft");
  // The second insert fails: the first must not stay, and a soft-only match still holds the booking.
  ASSERT_TRUE(
      pool().execute_batch("CREATE TRIGGER fail_second BEFORE INSERT ON approval_requests WHEN NEW.rule_id = 'r2' "
                           "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END;"));
  auto id = store(ink);
  auto result = run_approval_rules(pool(), "acme", id, ink, {"keeper"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind("insert request: ", 0), 0u) << result.error().message;
  EXPECT_NE(result.error().message.find("disk on fire"), std::string::npos);
  EXPECT_TRUE(result.error().held);
  EXPECT_EQ(requests(), 0);
  EXPECT_EQ(is_posted(id), 0);
}

TEST_F(ApprovalEngineTest, RulesThatCannotBeLoadedHoldTheBooking) {
  ASSERT_TRUE(pool().execute_batch("ALTER TABLE approval_rules RENAME TO approval_rules_gone"));
  auto id = store(ink);
  auto result = run_approval_rules(pool(), "acme", id, ink, {"keeper"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind("load rules: ", 0), 0u) << result.error().message;
  EXPECT_TRUE(result.error().held);
  EXPECT_EQ(is_posted(id), 0);
}

}  // namespace
}  // namespace mendavor::approvals

namespace mendavor::approvals {
namespace {

TEST(RuleTriggerTest, WritesTheCompactFormThatReadsBack) {
  const std::pair<RuleTrigger, std::string_view> cases[] = {
      {JournalTrigger{"ME\"MO\x01"}, R"({"type":"journal","journal_id":"ME\"MO\u0001"})"},
      {AmountOverTrigger{*json::parse_stored_decimal_text("5e3"), "debit"},
       R"({"type":"amount_over","amount":"5000","side":"debit"})"},
      {JournalAndAmountTrigger{"INK", bookings::dec("1000.50"), "credit"},
       R"({"type":"journal_and_amount","journal_id":"INK","amount":"1000.50","side":"credit"})"},
      {EntityChangeTrigger{"ledger_account", "any"},
       R"({"type":"entity_change","entity_type":"ledger_account","operation":"any"})"},
  };
  for (const auto& [trigger, text] : cases) {
    EXPECT_EQ(serialize_rule_trigger(trigger), text);
    EXPECT_EQ(read_stored_trigger(serialize_rule_trigger(trigger)), trigger) << text;
  }
}

TEST(RuleValidationTest, GivesTheKeyOfTheFirstFailingCheck) {
  auto rule = [](std::string name, std::string group, RuleTrigger trigger) {
    return ApprovalRule{.name = std::move(name), .trigger = std::move(trigger), .approver_group_id = std::move(group)};
  };
  const Decimal one = bookings::dec("0.01");
  const std::pair<ApprovalRule, std::optional<std::string_view>> cases[] = {
      {rule(" X ", "g", JournalTrigger{" MEMO "}), std::nullopt},
      {rule("\u00a0", "g", EntityChangeTrigger{"x", "y"}), "error.approval.name_required"},
      {rule("X", " ", JournalTrigger{"MEMO"}), "error.approval.group_required"},
      {rule("X", "g", JournalTrigger{"  "}), "error.approval.journal_required"},
      {rule("X", "g", AmountOverTrigger{bookings::dec("0.00"), "debit"}), "error.approval.amount_positive"},
      {rule("X", "g", AmountOverTrigger{bookings::dec("-5"), "debit"}), "error.approval.amount_positive"},
      {rule("X", "g", AmountOverTrigger{one, "Debit"}), "error.approval.side_invalid"},
      {rule("X", "g", AmountOverTrigger{one, "credit"}), std::nullopt},
      {rule("X", "g", JournalAndAmountTrigger{"", bookings::dec("0"), "x"}), "error.approval.journal_required"},
      {rule("X", "g", JournalAndAmountTrigger{"M", one, " debit"}), "error.approval.side_invalid"},
      {rule("X", "g", EntityChangeTrigger{"ledger_accounts", "any"}), "error.approval.entity_type_invalid"},
      {rule("X", "g", EntityChangeTrigger{"relation", "ANY"}), "error.approval.operation_invalid"},
      {rule("X", "g", EntityChangeTrigger{"company", "create"}), std::nullopt},
  };
  for (const auto& [r, key] : cases) EXPECT_EQ(validate_approval_rule(r), key) << r.name << "|" << r.trigger.index();
}

}  // namespace
}  // namespace mendavor::approvals
