// The company rule, the read-only rule and the permission keys, read from groups and company lists,
// and followed at once when an administrator changes them.
#include <gtest/gtest.h>

#include "users/access_rules.h"
#include "users/user_admin_store.h"
#include "users_fixture.h"

namespace mendavor::users::testing {
namespace {

class AccessRulesTest : public UsersTest {};

TEST_F(AccessRulesTest, TheCompanyRule) {
  const std::string root = add_user("root", {{"default", "Admin"}});
  const std::string acme_admin = add_user("ada", {{"acme", "Admin"}});
  const std::string listed = add_user("lis", {{"acme", "Boekhouder"}}, {"acme"});
  const std::string unlisted = add_user("uma");
  struct Case {
    std::string_view what;
    const std::string& user;
    std::string_view company;
    bool reached;
  };
  const Case cases[] = {
      {"an installation administrator reaches every company", root, "beta", true},
      {"an administrator of a company reaches it", acme_admin, "acme", true},
      {"... and no other listed elsewhere", acme_admin, "beta", false},
      {"... and `default` while listed for none", acme_admin, "default", true},
      {"a listed user reaches the listed company", listed, "acme", true},
      {"... and not `default` once listed for another", listed, "default", false},
      {"an unlisted user reaches `default`", unlisted, "default", true},
      {"... and nothing else", unlisted, "acme", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_reaches_company(pool(), c.user, c.company), c.reached) << c.what;
  }

  // The company list unreadable: a storage error, for administrators too (one query decides).
  ASSERT_TRUE(pool().execute("DROP TABLE user_companies"));
  for (const std::string& user : {listed, root}) {
    auto failed = user_reaches_company(pool(), user, "acme");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is(DomainError::Kind::Storage));
  }
}

TEST_F(AccessRulesTest, TheReadOnlyRuleIsDecidedInTheCompanyActedOn) {
  const std::string both = add_user("both", {{"default", "Readonly"}, {"acme", "Boekhouder"}});
  const std::string lifted = add_user("lift", {{"acme", "Readonly"}, {"default", "Admin"}});
  const std::string api = add_user("api", {{"acme", "Readonly"}, {"acme", "Api"}});
  EXPECT_TRUE(is_read_only_in_company(pool(), both, "default"));
  EXPECT_FALSE(is_read_only_in_company(pool(), both, "acme"));
  EXPECT_FALSE(is_read_only_in_company(pool(), lifted, "acme"));  // `Admin` of `default` lifts it everywhere
  EXPECT_FALSE(is_read_only_in_company(pool(), api, "acme"));
}

TEST_F(AccessRulesTest, PermissionKeysComeFromTheGroupsOfThatCompany) {
  std::string user = add_user("bo", {{"acme", "Readonly"}, {"acme", "Klant"}, {"beta", "Admin"}});
  auto keys = user_permission_keys(pool(), "acme", user);
  EXPECT_EQ(keys, (std::set<std::string>{"client.tag_private", "client.upload", "client.view", "report.export",
                                         "report.view"}));  // report.* granted twice, listed once
  EXPECT_TRUE(user_has_permission(pool(), "beta", user, "admin.groups"));
  EXPECT_FALSE(user_has_permission(pool(), "acme", user, "admin.groups"));
}

TEST_F(AccessRulesTest, InstallationAdministratorsAreTheAdminsOfDefault) {
  std::string root = add_user("root", {{"default", "Admin"}});
  std::string acme_admin = add_user("ada", {{"acme", "Admin"}});
  EXPECT_TRUE(is_installation_admin(pool(), root));
  EXPECT_FALSE(is_installation_admin(pool(), acme_admin));
}

TEST_F(AccessRulesTest, AnExistingCompanyPassesAndAnUnknownOneIsNotFound) {
  EXPECT_TRUE(require_existing_company(pool(), "acme"));
  auto missing = require_existing_company(pool(), "acme ");  // no trimming: the id as the write names it
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), DomainError::not_found("Company", "acme "));
}

// What an API key of the user may do follows: a key bound to acme reaches it only while its user
// does, and holds no more than its user's current keys there.
TEST_F(AccessRulesTest, AUserMovedOrUngroupedLosesTheCompanyOrItsKeysThere) {
  const std::string shop = add_user("shop", {{"acme", "Api"}}, {"acme"});
  const std::string robot = add_user("robot", {{"acme", "Api"}}, {"acme"});
  for (const std::string& user : {shop, robot}) {
    EXPECT_EQ(user_reaches_company(pool(), user, "acme"), true);
    EXPECT_TRUE(user_has_permission(pool(), "acme", user, "booking.create"));
  }

  ASSERT_TRUE(replace_user_companies(pool(), shop, {"beta"}));
  EXPECT_EQ(user_reaches_company(pool(), shop, "acme"), false);
  EXPECT_EQ(user_reaches_company(pool(), shop, "beta"), true);

  ASSERT_TRUE(replace_user_groups(pool(), robot, "acme", {}));
  EXPECT_EQ(user_reaches_company(pool(), robot, "acme"), true);
  EXPECT_FALSE(user_has_permission(pool(), "acme", robot, "booking.create"));
  EXPECT_EQ(user_permission_keys(pool(), "acme", robot), std::set<std::string>{});
}

}  // namespace
}  // namespace mendavor::users::testing
