// Relations with their addresses and bank accounts, and the list's search, sorts and pages.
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

// The ids of the page and the number of relations the search selects, as "id,id|total".
std::string listed(storage::Pool& pool, const PageRequest& page, const std::optional<std::string>& search) {
  auto result = search_relations(pool, "acme", page, search);
  if (!result) return "failed: " + result.error().message();
  std::string ids;
  for (const Relation& relation : result->items) ids += (ids.empty() ? "" : ",") + relation.id;
  return ids + "|" + std::to_string(result->total);
}

TEST_F(RelationStore, TheListSearchesSortsAndPagesTheCompanysRelations) {
  const std::tuple<std::string_view, std::string_view, std::string_view, std::optional<std::string_view>> rows[] = {
      {"acme", "AB-01", "Zeeman", "Utrecht"},
      {"acme", "C2", "Labo", "Almere"},
      {"acme", "B7", "bakker", "Zwolle"},
      {"other", "AB-02", "Elders", std::nullopt}};
  for (const auto& [company, id, name, city] : rows) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO relations (company_id, id, name, street_address_city, telephone) VALUES (?1, ?2, ?3, "
        "COALESCE(?4, ''), CASE ?2 WHEN 'AB-01' THEN '030' WHEN 'C2' THEN '010' END)",
        {company, id, name, city}));
  }
  using Sort = std::optional<std::string>;
  struct Case {
    PageRequest page;
    std::optional<std::string> search;
    std::string_view want;
  };
  const Case cases[] = {
      {{1, 50, {}, {}}, std::nullopt, "AB-01,B7,C2|3"},
      {{1, 50, {}, {}}, "", "AB-01,B7,C2|3"},
      {{1, 50, {}, {}}, "ab", "AB-01,C2|2"},  // the id AB-01 and the name Labo, whatever the case
      {{1, 50, {}, {}}, "_", "AB-01,B7,C2|3"},
      {{1, 50, {}, {}}, "%k", "B7|1"},
      {{1, 50, Sort("city"), {}}, std::nullopt, "C2,AB-01,B7|3"},
      {{1, 50, Sort("city"), Sort("desc")}, std::nullopt, "B7,AB-01,C2|3"},
      {{1, 50, Sort("name"), {}}, std::nullopt, "C2,AB-01,B7|3"},  // byte order: capitals first
      {{1, 50, Sort("id"), Sort("desc")}, std::nullopt, "C2,B7,AB-01|3"},
      {{1, 50, Sort("telephone"), Sort("desc")}, std::nullopt, "AB-01,C2,B7|3"},
      {{2, 2, {}, {}}, std::nullopt, "C2|3"},
      {{0, 2, {}, {}}, std::nullopt, "AB-01,B7|3"},
      {{9, 2, {}, {}}, std::nullopt, "|3"},  // beyond the last page: the full total all the same
      {{4294967295, 1000, {}, {}}, std::nullopt, "|3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listed(pool(), c.page, c.search), c.want)
        << c.search.value_or("-") << " page " << c.page.page << "/" << c.page.per_page << " "
        << c.page.sort_by.value_or("-") << " " << c.page.sort_dir.value_or("-");
  }
}

}  // namespace
}  // namespace mendavor::relations
