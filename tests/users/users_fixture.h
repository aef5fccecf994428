// A migrated, seeded database with the companies `default`, `acme` and `beta` (each with its
// system groups), for the tests of the users room; the group look-ups are shared with the group
// routes' tests in tests/api/.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/seeded_database.h"
#include "support/user_rows.h"

namespace mendavor::users::testing {

struct Grant {
  std::string_view company;
  std::string_view group;
};

// The id of the company's group of that name ("" for none).
inline std::string group_id_of(storage::Pool& pool, std::string_view company, std::string_view name) {
  auto row = pool.fetch_optional("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company, name});
  return row && *row ? *(*row)->lenient_text("id") : std::string();
}

// The group's stored permission keys, sorted.
inline std::vector<std::string> keys_of(storage::Pool& pool, std::string_view company, std::string_view group) {
  std::vector<std::string> keys;
  auto rows = pool.fetch_all(
      "SELECT permission_key FROM group_permissions WHERE company_id = ?1 AND group_id = ?2 ORDER BY permission_key",
      {company, group});
  EXPECT_TRUE(rows) << rows.error().message();
  if (rows) {
    for (const auto& row : *rows) keys.push_back(*row.lenient_text("permission_key"));
  }
  return keys;
}

// The user's memberships as "company:group" texts, sorted and joined by commas.
inline std::string memberships_of(storage::Pool& pool, std::string_view user_id) {
  auto row = pool.fetch_one(
      "SELECT COALESCE(group_concat(company_id || ':' || group_id, ','), '') AS v FROM "
      "(SELECT * FROM user_groups WHERE user_id = ?1 ORDER BY company_id, group_id)",
      {user_id});
  EXPECT_TRUE(row) << row.error().message();
  return row ? row->lenient_text("v").value_or("") : std::string();
}

class UsersTest : public mendavor::testing::SeededDatabaseTest {
 protected:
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
