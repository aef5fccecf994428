// The administration of accounts, called on the store: the last-Admin guard of `default` on
// removal, switching off and demotion, what a removal takes with it, and memberships and company
// lists replaced whole. Each refusal writes nothing.
#include <gtest/gtest.h>

#include "users/user_admin_store.h"
#include "users_fixture.h"

namespace mendavor::users::testing {
namespace {

// Checks account administration against a database where admin_ is at first the only administrator
// of default, the state in which the guard must refuse. Tests call the store and then compare the
// users row, the memberships and the company list with what they were or should become. The guard
// test depends on its order: it brings in a second administrator and switches that account off and
// on to move the guard. The other tests work on ordinary users, so the guard does not get in their
// way.
class UserAdminStoreTest : public UsersTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only this override, so the base set-up must be called here, and first:
    // add_user writes to the seeded database.
    UsersTest::SetUp();
    admin_ = add_user("admin", {{"default", "Admin"}});
  }

  static Result<void> passes(storage::DbTransaction&) { return {}; }
  static void expect_refused(const Result<void>& refused, std::string_view key) {
    ASSERT_FALSE(refused) << key;
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation)) << refused.error().message();
    // text() is the bare key, without the "Validation error: " prefix that message() adds.
    EXPECT_EQ(refused.error().text(), key);
  }
  std::string companies_of(std::string_view user) {
    auto row = pool().fetch_one(
        "SELECT COALESCE(group_concat(company_id), '') AS v FROM "
        "(SELECT company_id FROM user_companies WHERE user_id = ?1 ORDER BY company_id)",
        {user});
    return row ? row->lenient_text("v").value_or("") : "<none>";
  }

  std::string admin_;
};

TEST_F(UserAdminStoreTest, TheLastAdministratorOfDefaultCannotBeRemovedSwitchedOffOrDemoted) {
  const std::string acme_admin = add_user("acme-admin", {{"acme", "Admin"}});
  const std::string default_admin_group = group_id_of(pool(), "default", "Admin");
  const std::string before = memberships_of(pool(), admin_);

  expect_refused(delete_user_account(pool(), admin_, passes), "error.auth.last_admin_delete");
  expect_refused(update_profile(pool(), {admin_, "Gone", false, std::nullopt}), "error.auth.last_admin");
  // None of the three lists holds the Admin group of default: one is empty, one names another
  // group of default, and one names the Admin group of acme, which shares only the name.
  for (const std::vector<std::string>& groups : {std::vector<std::string>{},
                                                 {group_id_of(pool(), "default", "Boekhouder")},
                                                 {group_id_of(pool(), "acme", "Admin")}}) {
    expect_refused(replace_user_groups(pool(), admin_, "default", groups), "error.auth.last_admin_demote");
  }
  // The refused update also carried the name "Gone"; the old display name shows that no field of
  // it was written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1 AND display_name = 'admin' AND active = 1", {admin_}), 1);
  EXPECT_EQ(memberships_of(pool(), admin_), before);

  // Lists for other companies, and lists that keep the group, pass.
  ASSERT_TRUE(replace_user_groups(pool(), admin_, "acme", {}));
  // The unknown id "x" is dropped without an error, and the list passes because the Admin group is
  // still in it.
  ASSERT_TRUE(replace_user_groups(pool(), admin_, "default", {default_admin_group, "x"}));
  EXPECT_EQ(memberships_of(pool(), admin_), "default:" + default_admin_group);
  // The administrator of acme alone is not guarded.
  EXPECT_TRUE(delete_user_account(pool(), acme_admin, passes));

  // With a second active administrator of `default` the first may go.
  const std::string second = add_user("second", {{"default", "Admin"}}, {"default"});
  // An administrator who is switched off does not count. With second inactive, admin_ is the last
  // one again and its removal is refused; once second is active, the same call succeeds.
  ASSERT_TRUE(update_profile(pool(), {second, std::nullopt, false, std::nullopt}));
  expect_refused(delete_user_account(pool(), admin_, passes), "error.auth.last_admin_delete");
  ASSERT_TRUE(update_profile(pool(), {second, std::nullopt, true, std::nullopt}));
  ASSERT_TRUE(delete_user_account(pool(), admin_, passes));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", {admin_}), 0);

  auto unknown = delete_user_account(pool(), "nobody", passes);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(unknown.error().entity(), "User");
}

TEST_F(UserAdminStoreTest, ARemovalTakesSessionsKeysAndTheCompanyListButLeavesTheMemberships) {
  const std::string user = add_user("weg", {{"default", "Boekhouder"}}, {"default"});
  // A session and an API key are added by hand so that the removal has rows to take.
  ASSERT_TRUE(pool().execute("INSERT INTO sessions (id, user_id, expires_at) VALUES ('s1', ?1, '2999-01-01')", {user}));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO api_keys (id, name, key_hash, user_id, company_id) VALUES ('k1', 'k', 'x', ?1, 'default')", {user}));
  std::string refused_by_check = "the check ran";
  // A check that refuses stops the removal: its own error comes back unchanged and the user row
  // stays.
  auto checked = delete_user_account(pool(), user, [&](storage::DbTransaction&) -> Result<void> {
    return fail(DomainError::validation(refused_by_check));
  });
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), refused_by_check);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", {user}), 1);

  ASSERT_TRUE(delete_user_account(pool(), user, passes));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", {user}), 0);
  for (std::string_view table : {"sessions", "api_keys", "user_companies"}) {
    // A table name cannot be bound as a parameter, so it is joined into the text from the fixed
    // list above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + std::string(table) + " WHERE user_id = ?1", {user}), 0) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = ?1", {user}), 1);
}

TEST_F(UserAdminStoreTest, MembershipsAreReplacedPerCompanyWithGroupsOfThatCompanyOnly) {
  const std::string u1 = add_user("u1", {{"default", "Boekhouder"}, {"acme", "Klant"}});
  const std::string g = group_id_of(pool(), "default", "Readonly");
  // The group given twice is stored once and takes the place of Boekhouder, while the membership
  // in acme stays, as only the named company is replaced.
  ASSERT_TRUE(replace_user_groups(pool(), u1, "default", {g, g}));
  EXPECT_EQ(memberships_of(pool(), u1), "acme:" + group_id_of(pool(), "acme", "Klant") + ",default:" + g);
  // Neither id is a group of acme, so both are dropped and the call acts like an empty list: Klant
  // is gone, without an error.
  ASSERT_TRUE(replace_user_groups(pool(), u1, "acme", {group_id_of(pool(), "default", "Admin"), "nope"}));
  EXPECT_EQ(memberships_of(pool(), u1), "default:" + g);
  ASSERT_TRUE(replace_user_groups(pool(), u1, "default", {}));
  EXPECT_EQ(memberships_of(pool(), u1), "");

  auto unknown = replace_user_groups(pool(), "nobody", "default", {g});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = 'nobody'"), 0);
}

TEST_F(UserAdminStoreTest, CompanyListsAreReplacedWhole) {
  const std::string u1 = add_user("u1", {}, {"acme", "beta"});
  // A company that does not exist is refused, and the list stays as it was.
  auto unknown = replace_user_companies(pool(), u1, {"default", "x"});
  // Unlike unknown groups, an unknown company refuses the whole list: "default" is valid and comes
  // first, yet it is not added.
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(unknown.error().entity(), "Company");
  EXPECT_EQ(unknown.error().id(), "x");
  EXPECT_EQ(companies_of(u1), "acme,beta");

  // The new list drops acme, keeps beta and stores the repeated default once.
  ASSERT_TRUE(replace_user_companies(pool(), u1, {"default", "beta", "default"}));
  EXPECT_EQ(companies_of(u1), "beta,default");
  ASSERT_TRUE(replace_user_companies(pool(), u1, {}));
  EXPECT_EQ(companies_of(u1), "");

  auto nobody = replace_user_companies(pool(), "nobody", {"acme"});
  ASSERT_FALSE(nobody);
  EXPECT_TRUE(nobody.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(nobody.error().entity(), "User");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE user_id = 'nobody'"), 0);
}

}  // namespace
}  // namespace mendavor::users::testing
