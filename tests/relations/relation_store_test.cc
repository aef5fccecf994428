// Relations with their addresses and bank accounts.
#include "relations/relation_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "storage/pool.h"
#include "storage/store_fixture.h"

namespace mendavor::relations {
namespace {

using RelationStore = storage::StoreTest;

TEST_F(RelationStore, ARelationsStoredNameIsReadForTheCompanyOnly) {
  Relation relation;
  relation.company_id = "acme";
  relation.id = "R1";
  relation.name = "Leverancier";
  ASSERT_TRUE(insert_relation(pool(), relation));
  auto db = *pool().begin_immediate();
  EXPECT_EQ(*stored_relation_name(db, "acme", "R1"), "Leverancier");
  EXPECT_EQ(*stored_relation_name(db, "other", "R1"), std::nullopt);
  EXPECT_EQ(*stored_relation_name(db, "acme", "R2"), std::nullopt);
}

TEST_F(RelationStore, RelationsKeepAddressesAndBankAccountsTogether) {
  Relation r;
  r.company_id = "acme";
  r.id = "C1";
  r.name = "Klant";
  r.email = "info@klant.example";
  r.street_address = {"Straat 1", "Zwolle", "8000AA", "NL"};
  r.postal_address = Address{"Postbus 9", "Zwolle", "8000AB", "NL"};
  r.bank_accounts = {{"NL01", std::nullopt}, {"NL02", "BANK"}};
  ASSERT_TRUE(insert_relation(pool(), r));
  auto stored = **get_relation(pool(), "acme", "C1");
  std::sort(stored.bank_accounts.begin(), stored.bank_accounts.end(),
            [](const auto& a, const auto& b) { return a.account_nr < b.account_nr; });
  EXPECT_EQ(stored, r);

  // Two bank accounts with one number fail the whole insert.
  Relation twice = r;
  twice.id = "C2";
  twice.bank_accounts = {{"NL03", {}}, {"NL03", {}}};
  EXPECT_FALSE(insert_relation(pool(), twice));
  EXPECT_FALSE(*relation_exists(pool(), "acme", "C2"));

  // An update of an id the company does not have changes nothing and answers so.
  Relation missing = r;
  missing.id = "NOPE";
  EXPECT_EQ(update_relation(pool(), missing).error(), DomainError::not_found("Relation", "NOPE"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_bank_accounts WHERE relation_id = 'NOPE'"), 0);

  r.postal_address.reset();
  r.bank_accounts.clear();
  ASSERT_TRUE(update_relation(pool(), r));
  auto updated = **get_relation(pool(), "acme", "C1");
  EXPECT_FALSE(updated.postal_address);
  EXPECT_TRUE(updated.bank_accounts.empty());

  Relation other = r;
  other.id = "A9";
  other.name = "Aannemer";
  other.street_address.city = "Almere";
  ASSERT_TRUE(insert_relation(pool(), other));
  auto by_city = *search_relations(pool(), "acme", {1, 10, "city", {}}, std::nullopt);
  ASSERT_EQ(by_city.items.size(), 2u);
  EXPECT_EQ(by_city.items[0].id, "A9");
  auto search = *search_relations(pool(), "acme", {1, 10, {}, {}}, std::string("klant"));
  ASSERT_EQ(search.total, 1u);
  EXPECT_EQ(search.items[0].id, "C1");
}

}  // namespace
}  // namespace mendavor::relations
