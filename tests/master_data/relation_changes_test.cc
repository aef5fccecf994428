// A relation's create, update and delete through the approval gate, called directly: the rows
// each writes or keeps, the refusals before the gate, and what a held change records.
#include <gtest/gtest.h>

#include <regex>

#include "json/record.h"
#include "master_data/relation_changes.h"
#include "master_data_fixture.h"
#include "records/domain_records.h"
#include "relations/relation_store.h"

namespace mendavor::master_data::testing {
namespace {

Relation relation_of(std::string_view company, std::string_view id, std::string_view name,
                     std::vector<BankAccount> bank_accounts = {}) {
  Relation relation;
  relation.company_id = std::string(company);
  relation.id = std::string(id);
  relation.name = std::string(name);
  relation.street_address = {"s", "c", "p", "NL"};
  relation.bank_accounts = std::move(bank_accounts);
  return relation;
}

class RelationChangesTest : public MasterDataTest {
 protected:
  void stored(std::string_view company, std::string_view id, std::string_view name) {
    ASSERT_TRUE(relations::insert_relation(pool(), relation_of(company, id, name)));
  }

  Result<approvals::GatedChange> create(const Relation& relation) {
    return create_relation(storage(), relation, requester("clerk"));
  }
  Result<approvals::GatedChange> update(const Relation& relation) {
    return update_relation(storage(), relation, requester("clerk"));
  }
  Result<approvals::GatedChange> remove(std::string_view company, std::string_view id) {
    return delete_relation(storage(), company, id, requester("clerk"));
  }

  std::optional<std::string> name_of(std::string_view company, std::string_view id) {
    auto row = pool().fetch_optional("SELECT name FROM relations WHERE company_id = ?1 AND id = ?2", {company, id});
    if (!row || !*row) return std::nullopt;
    return (*row)->lenient_text("name");
  }
  std::int64_t bank_accounts_of(std::string_view id) {
    return count("SELECT COUNT(*) FROM relation_bank_accounts WHERE company_id = 'acme' AND relation_id = ?1", {id});
  }
  std::int64_t held_rows() {
    return count("SELECT COUNT(*) FROM pending_changes") + count("SELECT COUNT(*) FROM approval_requests");
  }
};

TEST_F(RelationChangesTest, WithoutARuleEachChangeIsMadeAtOnceAndRecordsNothing) {
  auto created = create(relation_of("acme", "R1", "Acme"));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_FALSE(created->held);
  EXPECT_EQ(name_of("acme", "R1"), "Acme");

  auto again = create(relation_of("acme", "R1", "Acme"));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(DomainError::Kind::AlreadyExists));
  EXPECT_EQ(again.error().entity(), "Relation");
  EXPECT_EQ(again.error().id(), "R1");
  EXPECT_EQ(name_of("acme", "R1"), "Acme");

  auto updated = update(relation_of("acme", "R1", "Acme BV"));
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_FALSE(updated->held);
  EXPECT_EQ(name_of("acme", "R1"), "Acme BV");

  auto deleted = remove("acme", "R1");
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_FALSE(deleted->held);
  EXPECT_EQ(name_of("acme", "R1"), std::nullopt);
  EXPECT_EQ(held_rows(), 0);
}

TEST_F(RelationChangesTest, AnUpdateReplacesTheBankAccountsOrChangesNothing) {
  stored("acme", "R1", "Acme");
  ASSERT_TRUE(update(relation_of("acme", "R1", "Acme", {{"NL01", std::nullopt}, {"NL02", "BANK"}})));
  EXPECT_EQ(bank_accounts_of("R1"), 2);

  // Two accounts with one number fail the whole update.
  auto twice = update(relation_of("acme", "R1", "Anders", {{"NL03", std::nullopt}, {"NL03", std::nullopt}}));
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().is(DomainError::Kind::Conflict)) << twice.error().message();
  EXPECT_EQ(bank_accounts_of("R1"), 2);
  EXPECT_EQ(name_of("acme", "R1"), "Acme");

  ASSERT_TRUE(update(relation_of("acme", "R1", "Acme")));
  EXPECT_EQ(bank_accounts_of("R1"), 0);
}

TEST_F(RelationChangesTest, AnUnknownIdIsNotFoundInTheCompanyAskedFor) {
  stored("beta", "R1", "Van een ander");
  for (auto refused : {update(relation_of("acme", "R1", "Overgenomen")), remove("acme", "R1")}) {
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(DomainError::Kind::NotFound)) << refused.error().message();
    EXPECT_EQ(refused.error().entity(), "Relation");
    EXPECT_EQ(refused.error().id(), "R1");
  }
  EXPECT_EQ(name_of("beta", "R1"), "Van een ander");
}

TEST_F(RelationChangesTest, ARelationNamedByBookingLinesOfItsCompanyStays) {
  stored("acme", "R1", "Acme");
  stored("beta", "R2", "Beta");
  lines_naming("acme", "R1", 3);
  lines_naming("beta", "R2", 2);
  auto refused = remove("acme", "R1");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
  EXPECT_EQ(refused.error().text(), "Cannot delete relation 'R1': 3 transaction lines reference it");
  EXPECT_EQ(name_of("acme", "R1"), "Acme");

  // Lines of another company with the same relation id do not count.
  stored("acme", "R2", "Acme twee");
  ASSERT_TRUE(remove("acme", "R2"));
  EXPECT_EQ(name_of("acme", "R2"), std::nullopt);
  EXPECT_EQ(name_of("beta", "R2"), "Beta");
}

TEST_F(RelationChangesTest, AHardRuleHoldsEachChangeAndRecordsWhoAskedAndWhat) {
  stored("acme", "R1", "Acme");
  rule("r-hard", "any", "hard");
  const Relation created = relation_of("acme", "R2", "Nieuw");
  const Relation updated = relation_of("acme", "R1", "Veranderd");
  const Result<approvals::GatedChange> held[] = {create(created), update(updated), remove("acme", "R1")};
  struct Expected {
    std::string operation;
    std::optional<std::string> entity_id;
    std::string payload;
  };
  const Expected expected[] = {
      {"create", std::nullopt, json::write_to_string(created)},
      {"update", "R1", json::write_to_string(updated)},
      {"delete", "R1", R"({"id":"R1"})"},
  };
  for (std::size_t i = 0; i < std::size(held); ++i) {
    ASSERT_TRUE(held[i]) << held[i].error().message();
    EXPECT_TRUE(held[i]->held);
    const std::string& id = held[i]->pending_change_id;
    EXPECT_TRUE(std::regex_match(id, std::regex("pc_[0-9a-f]{32}"))) << id;
    auto change = *pool().fetch_optional("SELECT * FROM pending_changes WHERE id = ?1", {id});
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->lenient_text("company_id"), "acme");
    EXPECT_EQ(change->lenient_text("entity_type"), "relation");
    EXPECT_EQ(change->lenient_text("operation"), expected[i].operation);
    EXPECT_EQ(change->lenient_text("entity_id"), expected[i].entity_id);
    EXPECT_EQ(change->lenient_text("requested_by"), "clerk");
    EXPECT_EQ(change->lenient_text("status"), "pending");
    EXPECT_EQ(change->lenient_text("payload_json"), expected[i].payload);
  }
  EXPECT_EQ(name_of("acme", "R1"), "Acme");
  EXPECT_EQ(name_of("acme", "R2"), std::nullopt);
}

// What an approver is asked to decide is carried out later without these checks, so a change
// they refuse is refused before any rule can hold it.
TEST_F(RelationChangesTest, ChangesTheChecksRefuseAreNeverHeld) {
  stored("acme", "R1", "Acme");
  lines_naming("acme", "R1", 1);
  rule("r-hard", "any", "hard");
  const std::pair<Result<approvals::GatedChange>, DomainError::Kind> refused[] = {
      {create(relation_of("acme", "R1", "Dubbel")), DomainError::Kind::AlreadyExists},
      {update(relation_of("acme", "NOPE", "Nieuw")), DomainError::Kind::NotFound},
      {remove("acme", "NOPE"), DomainError::Kind::NotFound},
      {remove("acme", "R1"), DomainError::Kind::Validation},
  };
  for (const auto& [outcome, kind] : refused) {
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is(kind)) << outcome.error().message();
  }
  EXPECT_EQ(held_rows(), 0);
}

TEST_F(RelationChangesTest, ASoftRuleRecordsTheChangeAndLetsItThrough) {
  rule("r-soft", "create", "soft");
  auto created = create(relation_of("acme", "R1", "Acme"));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_FALSE(created->held);
  EXPECT_EQ(name_of("acme", "R1"), "Acme");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied' AND operation = 'create'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE mode = 'soft' AND transaction_id = 0"), 1);
}

TEST_F(RelationChangesTest, AFailingGateRefusesTheChange) {
  stored("acme", "R1", "Acme");
  rule("r-soft", "any", "soft");
  ASSERT_TRUE(pool().execute_batch("DROP TABLE approval_requests"));
  const std::pair<Result<approvals::GatedChange>, std::string_view> failed[] = {
      {create(relation_of("acme", "R2", "Nieuw")), "approval gate for relation create: "},
      {update(relation_of("acme", "R1", "Veranderd")), "approval gate for relation update: "},
      {remove("acme", "R1"), "approval gate for relation delete: "},
  };
  for (const auto& [outcome, start] : failed) {
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is(DomainError::Kind::Storage)) << outcome.error().message();
    EXPECT_TRUE(outcome.error().text().starts_with(start)) << outcome.error().text();
  }
  EXPECT_EQ(name_of("acme", "R1"), "Acme");
  EXPECT_EQ(name_of("acme", "R2"), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes"), 0);
}

}  // namespace
}  // namespace mendavor::master_data::testing
