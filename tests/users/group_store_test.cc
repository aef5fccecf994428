// The names of a company's groups: trimmed when stored, and never empty.
#include <gtest/gtest.h>

#include "users/group_store.h"
#include "users_fixture.h"

namespace mendavor::users::testing {
namespace {

class GroupStoreTest : public UsersTest {};

TEST_F(GroupStoreTest, ANameIsStoredTrimmedAndABlankOneIsRefusedBeforeAnythingIsWritten) {
  auto id = store_new_group(pool(), "acme", " \u2003Reviewers\n", "", {});
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(load_group_detail(pool(), "acme", *id)->name, "Reviewers");

  for (std::string_view blank : {"", " \t\n", "\u2003"}) {
    auto refused = store_new_group(pool(), "acme", blank, "", {});
    ASSERT_FALSE(refused) << "'" << blank << "'";
    EXPECT_TRUE(refused.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refused.error().message(), "Validation error: error.group.name_required");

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

}  // namespace
}  // namespace mendavor::users::testing
