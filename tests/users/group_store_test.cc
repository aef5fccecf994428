// The groups of a company, called on the store: names trimmed when stored and never empty, the
// catalogue keys each stored once, the checks of an update, the members a group may take, and a
// deletion with its keys and memberships. Each refusal writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "users/group_store.h"
#include "users_fixture.h"

namespace mendavor::users::testing {
namespace {

// Drives the group store through its public functions on the seeded pool, then reads the tables
// back with plain SQL, so a result is judged by the stored rows as well as by the returned value.
// A test usually starts with custom_group, which yields a non-system group holding one key, or
// with group_id, which finds a seeded system group such as Readonly. Refusals go through
// expect_refused, which checks the error kind, and are often followed by a count showing that no
// row appeared. Within a test the steps share one database, so later expectations rest on earlier
// calls.
class GroupStoreTest : public UsersTest {
 protected:
  // Gives "" when the company has no group of that name, so comparing the result with a known id
  // also proves that the name exists.
  std::string group_id(std::string_view company, std::string_view name) { return group_id_of(pool(), company, name); }
  std::vector<std::string> keys_of(std::string_view company, std::string_view group) {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function, and an unqualified call would find only the two-argument member.
    return testing::keys_of(pool(), company, group);
  }
  std::string custom_group(std::string_view company, std::string_view name) {
    auto id = store_new_group(pool(), company, name, "", {"report.view"});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. On failure the test goes on with an empty id.
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or("");
  }
  static void expect_refused(const Result<void>& refused, DomainError::Kind kind, std::string_view what) {
    // A failed ASSERT leaves only this helper, before error() is read from a success; the calling
    // test carries on.
    ASSERT_FALSE(refused) << what;
    EXPECT_TRUE(refused.error().is(kind)) << what << ": " << refused.error().message();
  }
};

TEST_F(GroupStoreTest, ANameIsStoredTrimmedAndABlankOneIsRefusedBeforeAnythingIsWritten) {
  // The name starts with a blank and an em space (U+2003), so trimming only ASCII white space
  // would leave it wrong.
  auto id = store_new_group(pool(), "acme", " \u2003Reviewers\n", "", {});
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(load_group_detail(pool(), "acme", *id)->name, "Reviewers");

  for (std::string_view blank : {"", " \t\n", "\u2003"}) {
    auto refused = store_new_group(pool(), "acme", blank, "", {});
    ASSERT_FALSE(refused) << "'" << blank << "'";
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refused.error().message(), "Validation error: error.group.name_required");

    // The refused update also carries a description. Finding it still empty after the loop shows
    // that a bad name stops the whole update, not just the name.
    auto renamed = store_group_update(pool(), "acme", *id, std::string(blank), std::string("kept out"));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message(), "Validation error: error.group.name_required");
  }
  auto group = load_group_detail(pool(), "acme", *id);
  EXPECT_EQ(group->name, "Reviewers");
  EXPECT_EQ(group->description, "");

  ASSERT_TRUE(store_group_update(pool(), "acme", *id, std::string(" Auditors "), std::nullopt));
  EXPECT_EQ(load_group_detail(pool(), "acme", *id)->name, "Auditors");
}

TEST_F(GroupStoreTest, ANewGroupStoresEachCatalogueKeyOnceAndItsDescriptionAsGiven) {
  // Of the four keys one row remains: "no.such_key" is not in the catalogue, "Admin.groups"
  // differs in case and so does not match, and the second "admin.groups" is a duplicate. Unknown
  // keys are dropped without an error.
  auto id = store_new_group(pool(), "default", " \tReviewers \n", "  kept  ",
                            {"admin.groups", "no.such_key", "Admin.groups", "admin.groups"});
  ASSERT_TRUE(id) << id.error().message();
  // regex_match must match the whole text, so an id is exactly "grp_" and 32 lower-case
  // hexadecimal digits.
  EXPECT_TRUE(std::regex_match(*id, std::regex("grp_[0-9a-f]{32}"))) << *id;
  EXPECT_EQ(group_id("default", "Reviewers"), *id);
  EXPECT_EQ(keys_of("default", *id), (std::vector<std::string>{"admin.groups"}));
  // The blanks around the description are part of the comparison: only the name is trimmed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = '  kept  ' AND is_system = 0", {*id}),
            1);

  auto plain = store_new_group(pool(), "default", "Plain", "", {});
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_NE(*plain, *id);
  EXPECT_TRUE(keys_of("default", *plain).empty());
  // In SQL a NULL never equals '', so this also shows that an omitted description is stored as an
  // empty text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = ''", {*plain}), 1);

  // The same name in another company is another group.
  EXPECT_TRUE(store_new_group(pool(), "acme", "Auditors", "", {}));
  EXPECT_TRUE(store_new_group(pool(), "beta", "Auditors", "", {}));
}

TEST_F(GroupStoreTest, ANewGroupWithABlankOrTakenNameOrNoCompanyWritesNothing) {
  // Taken before the first refusal and compared after the last, so a group left behind by any of
  // the six calls would show.
  const std::int64_t before = count("SELECT COUNT(*) FROM groups");
  for (std::string_view name : {"", "   ", "\t\n", "\u00a0"}) {
    auto refused = store_new_group(pool(), "default", name, "", {"report.view"});
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message(), "Validation error: error.group.name_required") << name;
  }
  // Readonly is already a seeded group of default. The valid key is passed so that a key written
  // before the refusal would be found by the orphan count at the end.
  auto taken = store_new_group(pool(), "default", "Readonly", "", {"report.view"});
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().is(DomainError::Kind::AlreadyExists));
  auto ghost = store_new_group(pool(), "ghost", "X", "", {});
  ASSERT_FALSE(ghost);
  EXPECT_TRUE(ghost.error().is(DomainError::Kind::NotFound));
  EXPECT_EQ(ghost.error().entity(), "Company");
  EXPECT_EQ(ghost.error().id(), "ghost");
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), before);
  // Counting groups alone would miss permission rows whose group was never stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM group_permissions WHERE group_id NOT IN (SELECT id FROM groups)"), 0);
}

TEST_F(GroupStoreTest, AnUpdateChangesAnExistingGroupAndRefusesWhatWouldBreakIt) {
  const std::string custom = custom_group("default", "Auditors");
  const std::string readonly = group_id("default", "Readonly");
  using Kind = DomainError::Kind;
  expect_refused(store_group_update(pool(), "default", "grp_missing", std::string("X"), std::nullopt), Kind::NotFound,
                 "missing");
  expect_refused(store_group_update(pool(), "default", custom, std::string("Readonly"), std::nullopt),
                 Kind::AlreadyExists, "taken name");
  expect_refused(store_group_update(pool(), "default", custom, std::string("  "), std::nullopt), Kind::Validation,
                 "blank name");
  auto system = store_group_update(pool(), "default", readonly, std::string("Viewers"), std::nullopt);
  expect_refused(system, Kind::Validation, "system group renamed");
  EXPECT_EQ(system.error().message(), "Validation error: error.group.system_protected");

  // Sending a system group its present name is not a rename, so it passes and the new description
  // is stored. A client may therefore send the unchanged name along with the description.
  ASSERT_TRUE(store_group_update(pool(), "default", readonly, std::string("Readonly"), std::string("Kijken")));
  ASSERT_TRUE(store_group_update(pool(), "default", custom, std::string(" Reviewers "), std::nullopt));
  // With neither field given the update succeeds and changes nothing: the look-up below still
  // finds the name Reviewers.
  ASSERT_TRUE(store_group_update(pool(), "default", custom, std::nullopt, std::nullopt));
  EXPECT_EQ(group_id("default", "Reviewers"), custom);
  EXPECT_EQ(group_id("default", "Readonly"), readonly);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1 AND description = 'Kijken'", {readonly}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = 'grp_missing'"), 0);
}

TEST_F(GroupStoreTest, SettingTheKeysReplacesThoseOfAnExistingGroup) {
  const std::string custom = custom_group("default", "Auditors");
  // The cases run in order on one group, each starting from the keys the one before left. The
  // second shows replacement rather than addition, as report.view must be gone once admin.audit is
  // set; the third clears the list.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"report.view", "not.a_key"}, {"report.view"}},
      {{"admin.audit", "admin.audit"}, {"admin.audit"}},
      {{}, {}},
  };
  for (const auto& [given, stored] : cases) {
    ASSERT_TRUE(store_group_permissions(pool(), "default", custom, given));
    EXPECT_EQ(keys_of("default", custom), stored);
  }
  expect_refused(store_group_permissions(pool(), "default", "grp_missing", {"report.view"}),
                 DomainError::Kind::NotFound, "missing");
  EXPECT_EQ(count("SELECT COUNT(*) FROM group_permissions WHERE group_id = 'grp_missing'"), 0);

  const std::string readonly = group_id("default", "Readonly");
  // Protection of a system group covers its name and its deletion, not its keys.
  ASSERT_TRUE(store_group_permissions(pool(), "default", readonly, {"booking.create"}));
  EXPECT_EQ(keys_of("default", readonly), (std::vector<std::string>{"booking.create"}));
}

TEST_F(GroupStoreTest, OnlyUsersOfTheCompanyJoinItsGroupsOnceEach) {
  const std::string acme_group = custom_group("acme", "Auditors");
  add_user("al", {}, {"acme"});
  add_user("bea", {}, {"beta"});
  add_user("uma");  // listed for no company: belongs to default only
  // Three ways to be outside acme: listed for another company, listed for none, and not existing
  // at all. All give the same NotFound on "User".
  for (std::string_view outsider : {"user-bea", "user-uma", "user-nobody"}) {
    auto refused = require_company_user(pool(), "acme", outsider);
    expect_refused(refused, DomainError::Kind::NotFound, outsider);
    EXPECT_EQ(refused.error().entity(), "User");
  }
  EXPECT_TRUE(require_company_user(pool(), "acme", "user-al"));
  EXPECT_TRUE(require_company_user(pool(), "default", "user-uma"));

  ASSERT_TRUE(store_membership(pool(), "acme", acme_group, "user-al", true));
  ASSERT_TRUE(store_membership(pool(), "acme", acme_group, "user-al", true));  // again: still one membership
  // This group exists, but in beta. It is looked up within the given company, so the answer is
  // NotFound on "Group" rather than a membership across companies.
  auto elsewhere = store_membership(pool(), "acme", group_id("beta", "Readonly"), "user-al", true);
  expect_refused(elsewhere, DomainError::Kind::NotFound, "another company's group");
  EXPECT_EQ(elsewhere.error().entity(), "Group");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE company_id = 'acme' AND group_id = ?1", {acme_group}), 1);
  // Counts over all companies and groups, so a row written by the refused beta call would make it
  // 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = 'user-al'"), 1);

  ASSERT_TRUE(store_membership(pool(), "acme", acme_group, "user-al", false));
  ASSERT_TRUE(store_membership(pool(), "acme", acme_group, "user-al", false));  // none to end is no error
  // Ending a membership that is not there is fine, but the group itself must exist even for a
  // removal.
  expect_refused(store_membership(pool(), "acme", "grp_missing", "user-al", false), DomainError::Kind::NotFound,
                 "missing group");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = 'user-al'"), 0);
}

TEST_F(GroupStoreTest, ADeletionRemovesACustomGroupWithItsKeysAndMembershipsOnly) {
  // The deletion takes a check that receives the transaction and may refuse. This one always
  // agrees, so each refusal below comes from the store itself.
  const auto passes = [](storage::DbTransaction&) -> Result<void> { return {}; };
  const std::string readonly = group_id("default", "Readonly");
  auto system = store_group_deletion(pool(), "default", readonly, passes);
  expect_refused(system, DomainError::Kind::Validation, "system group");
  EXPECT_EQ(system.error().message(), "Validation error: error.group.system_protected");
  EXPECT_EQ(group_id("default", "Readonly"), readonly);
  expect_refused(store_group_deletion(pool(), "default", "grp_missing", passes), DomainError::Kind::NotFound,
                 "missing");

  const std::string custom = custom_group("default", "Auditors");
  // The member also holds Readonly, so the last count can tell a deletion limited to the custom
  // group from one that clears all of the user's memberships.
  std::string member = add_user("mo", {{"default", "Readonly"}});
  ASSERT_TRUE(store_membership(pool(), "default", custom, member, true));
  ASSERT_TRUE(store_group_deletion(pool(), "default", custom, passes));
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE id = ?1", {custom}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM group_permissions WHERE group_id = ?1", {custom}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE group_id = ?1", {custom}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups WHERE user_id = ?1 AND group_id = ?2", {member, readonly}), 1);
}

}  // namespace
}  // namespace mendavor::users::testing
