// The question threads' store: who counts as an accountant.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "collaboration/question_store.h"
#include "storage/seeds/seeds.h"
#include "support/migrated_database.h"

namespace mendavor::collaboration::testing {
namespace {

class QuestionStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
    auto seeded = storage::run_seeds(pool(), {});
    ASSERT_TRUE(seeded) << seeded.error().message();
  }

  // A user "user-<name>" in the seeded group of that name in `company`.
  void add_member(std::string_view name, std::string_view company, std::string_view group) {
    const std::string id = "user-" + std::string(name);
    ASSERT_TRUE(
        pool().execute("INSERT INTO users (id, username, password_hash, display_name, role) "
                       "VALUES (?1, ?2, 'x', ?2, 'Boekhouder')",
                       {id, name}));
    auto added = pool().execute(
        "INSERT INTO user_groups (company_id, user_id, group_id) SELECT ?1, ?2, id FROM groups "
        "WHERE company_id = ?1 AND name = ?3",
        {company, id, group});
    ASSERT_TRUE(added && *added == 1) << company << "/" << group;
  }
};

TEST_F(QuestionStoreTest, AMemberOfAnOfficeGroupInAnyCompanyIsAnAccountant) {
  add_member("admin", "default", "Admin");
  add_member("klant", "default", "Klant");
  add_member("bookkeeper-acme", "acme", "Boekhouder");
  add_member("api-beta", "beta", "Api");
  EXPECT_EQ(questions::question_role(pool(), "user-admin"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-bookkeeper-acme"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-api-beta"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-klant"), "client");
  EXPECT_EQ(questions::question_role(pool(), "nobody"), "client");
}

}  // namespace
}  // namespace mendavor::collaboration::testing
