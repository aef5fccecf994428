// Users, memberships and company lists written straight into a migrated database, for tests that
// need callers with given groups.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::testing {

// A user row with password hash 'x' and the user name as display name; the id is
// "user-<username>". The legacy `role` column, where the table still has it, gets 'Boekhouder'.
inline std::string insert_user_row(storage::Pool& pool, std::string_view username, bool active = true) {
  std::string id = "user-" + std::string(username);
  auto role = pool.fetch_int("SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'role'");
  EXPECT_TRUE(pool.execute(role && *role > 0
                               ? "INSERT INTO users (id, username, password_hash, display_name, active, role) "
                                 "VALUES (?1, ?2, 'x', ?2, ?3, 'Boekhouder')"
                               : "INSERT INTO users (id, username, password_hash, display_name, active) "
                                 "VALUES (?1, ?2, 'x', ?2, ?3)",
                           {id, username, active}));
  return id;
}

// The user joins the group of that name in the company (which must exist there).
inline void add_membership(storage::Pool& pool, std::string_view user_id, std::string_view company,
                           std::string_view group) {
  auto added = pool.execute(
      "INSERT INTO user_groups (company_id, user_id, group_id) SELECT ?1, ?2, id FROM groups "
      "WHERE company_id = ?1 AND name = ?3",
      {company, user_id, group});
  EXPECT_TRUE(added && *added == 1) << company << "/" << group;
}

// The company goes on the user's company list.
inline void add_listed_company(storage::Pool& pool, std::string_view user_id, std::string_view company) {
  EXPECT_TRUE(pool.execute("INSERT INTO user_companies (user_id, company_id) VALUES (?1, ?2)", {user_id, company}));
}

}  // namespace mendavor::testing
