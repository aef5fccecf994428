// The approval rules' store, called directly: a new rule checked and stored trimmed under a fresh
// id, an update merged over the stored rule and checked whole, a deletion, an approver group looked
// up in the rule's own company; each refusal writes nothing.
#include <gtest/gtest.h>

#include <regex>

#include "approvals/rule_store.h"
#include "support/seeded_database.h"

namespace mendavor::approvals::testing {
namespace {

class RuleStoreTest : public mendavor::testing::SeededDatabaseTest {
 protected:
  void SetUp() override {
    SeededDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO groups (company_id, id, name) VALUES ('default', 'g', 'Goedkeurders')"));
  }

  static ApprovalRule amount_rule(std::string_view name, std::string_view amount) {
    return {.company_id = "default",
            .name = std::string(name),
            .trigger = AmountOverTrigger{*Decimal::parse(amount), "debit"},
            .approver_group_id = "g",
            .enabled = true};
  }
  std::string stored(std::string_view column) {
    auto row = pool().fetch_one("SELECT " + std::string(column) + " AS v FROM approval_rules");
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }
  static void expect_refused(const Result<void>& refused, std::string_view key) {
    ASSERT_FALSE(refused) << key;
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation)) << refused.error().message();
    EXPECT_EQ(refused.error().text(), key);
  }
};

const std::regex kSqlTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

TEST_F(RuleStoreTest, ANewRuleIsCheckedAndStoredTrimmedUnderAFreshId) {
  auto zero = create_approval_rule(pool(), amount_rule(" X ", "0.00"));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().text(), "error.approval.amount_positive");
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules"), 0);

  auto id = create_approval_rule(pool(), amount_rule(" X ", "5000"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_TRUE(std::regex_match(*id, std::regex("aprule_[0-9a-f]{32}"))) << *id;
  auto rules = list_approval_rules(pool(), "default");
  ASSERT_TRUE(rules) << rules.error().message();
  ASSERT_EQ(rules->size(), 1u);
  const StoredRule& rule = rules->front();
  EXPECT_EQ(rule.id, *id);
  EXPECT_EQ(rule.name, "X");
  EXPECT_EQ(rule.trigger_json, R"({"type":"amount_over","amount":"5000","side":"debit"})");
  EXPECT_EQ(rule.mode, "soft");
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.sort_order, 0);
  EXPECT_TRUE(std::regex_match(rule.created_at, kSqlTime)) << rule.created_at;
}

TEST_F(RuleStoreTest, AnUpdateIsMergedAndCheckedWholeAndARefusalChangesNothing) {
  auto id = create_approval_rule(pool(), amount_rule("X", "5000"));
  ASSERT_TRUE(id) << id.error().message();
  ASSERT_TRUE(update_approval_rule(pool(), "default", {.id = *id}, "2025-01-15 12:00:00"));
  EXPECT_EQ(stored("updated_at"), "2025-01-15 12:00:00");

  const std::pair<RuleUpdate, std::string_view> refused[] = {
      {{.id = *id, .approver_group_id = ""}, "error.approval.group_required"},
      {{.id = *id, .approver_group_id = "  "}, "error.approval.group_required"},
      {{.id = *id, .name = ""}, "error.approval.name_required"},
      {{.id = *id, .trigger = AmountOverTrigger{*Decimal::parse("5"), "Debit"}}, "error.approval.side_invalid"},
  };
  for (const auto& [update, key] : refused) {
    expect_refused(update_approval_rule(pool(), "default", update, "2025-01-16 12:00:00"), key);
  }
  EXPECT_EQ(stored("approver_group_id"), "g");
  EXPECT_EQ(stored("updated_at"), "2025-01-15 12:00:00");

  ASSERT_TRUE(update_approval_rule(pool(), "default", {.id = *id, .name = "  Y ", .hard = true, .enabled = false},
                                   "2025-01-16 12:00:00"));
  EXPECT_EQ(stored("name || '|' || mode || '|' || enabled"), "Y|hard|0");

  // An id the company does not have is not found and changes nothing; so is the delete.
  for (auto missing :
       {update_approval_rule(pool(), "default", {.id = "aprule_none", .name = "Z"}, "2025-01-17 00:00:00"),
        delete_approval_rule(pool(), "default", "aprule_none"), delete_approval_rule(pool(), "acme", *id)}) {
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(DomainError::Kind::NotFound));
    EXPECT_EQ(missing.error().entity(), "ApprovalRule");
  }
  EXPECT_EQ(stored("name"), "Y");
  ASSERT_TRUE(delete_approval_rule(pool(), "default", *id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules"), 0);
}

TEST_F(RuleStoreTest, ARuleNamesAGroupOfItsOwnCompany) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO groups (company_id, id, name) VALUES ('default', 'g2', 'Anders'), ('acme', 'g-acme', 'Controle')"));
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"g-nope", "g-nope"},    // a group that does not exist
      {"g-acme", "g-acme"},    // a group of another company
      {" g-nope ", "g-nope"},  // trimmed, still none
  };
  for (const auto& [sent, named] : refused) {
    ApprovalRule rule = amount_rule("X", "5000");
    rule.approver_group_id = std::string(sent);
    auto created = create_approval_rule(pool(), rule);
    ASSERT_FALSE(created) << sent;
    EXPECT_EQ(created.error(), DomainError::not_found("Group", std::string(named)));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules"), 0);

  auto id = create_approval_rule(pool(), amount_rule("X", "5000"));
  ASSERT_TRUE(id) << id.error().message();
  for (const auto& [sent, named] : refused) {
    auto updated =
        update_approval_rule(pool(), "default", {.id = *id, .approver_group_id = std::string(sent)}, "2025-01-15");
    ASSERT_FALSE(updated) << sent;
    EXPECT_EQ(updated.error(), DomainError::not_found("Group", std::string(named)));
    EXPECT_EQ(stored("approver_group_id"), "g");
  }
  ASSERT_TRUE(update_approval_rule(pool(), "default", {.id = *id, .approver_group_id = "g2"}, "2025-01-15"));
  EXPECT_EQ(stored("approver_group_id"), "g2");
}

}  // namespace
}  // namespace mendavor::approvals::testing
