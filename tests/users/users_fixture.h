// A migrated, seeded database with the companies `default`, `acme` and `beta` (each with its
// system groups), for the tests of the users room.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "storage/seeds/seeds.h"
#include "support/migrated_database.h"
#include "support/user_rows.h"

namespace mendavor::users::testing {

struct Grant {
  std::string_view company;
  std::string_view group;
};

class UsersTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
    auto seeded = storage::run_seeds(pool(), {});
    ASSERT_TRUE(seeded) << seeded.error().message();
  }

  // A user with its group memberships and its `user_companies` rows; the user id.
  std::string add_user(std::string_view username, std::initializer_list<Grant> groups = {},
                       std::initializer_list<std::string_view> companies = {}) {
    std::string id = mendavor::testing::insert_user_row(pool(), username);
    for (const Grant& grant : groups) mendavor::testing::add_membership(pool(), id, grant.company, grant.group);
    for (std::string_view company : companies) mendavor::testing::add_listed_company(pool(), id, company);
    return id;
  }
};

}  // namespace mendavor::users::testing
