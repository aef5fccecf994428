// A user of company `default` with a session, written into the database of a running
// server as the login would write them, for end-to-end tests that call the API as a user.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "crypto/digest.h"
#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::testing {

// The user `u-e2e` in group `group` of `default`, and a session `session_id` of that user stored
// under its digest. Adds a test failure when the database refuses a row.
inline void add_group_session(const std::string& database_path, std::string_view session_id, std::string_view group) {
  auto storage = ledger::open_books("sqlite:" + database_path);
  ASSERT_TRUE(storage);
  auto& pool = storage->pool();
  ASSERT_TRUE(
      pool.execute("INSERT INTO users (id, username, password_hash, display_name, role) "
                   "VALUES ('u-e2e', 'e2e', 'x', 'E2E', ?1)",
                   {group}));
  ASSERT_TRUE(
      pool.execute("INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u-e2e', id "
                   "FROM groups WHERE company_id = 'default' AND name = ?1",
                   {group}));
  ASSERT_TRUE(
      pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u-e2e', "
                   "'2999-01-01T00:00:00+00:00')",
                   {crypto::sha256_hex(session_id)}));
}

// A bookkeeper (group `Boekhouder`) with a session, as add_group_session.
inline void add_bookkeeper_session(const std::string& database_path, std::string_view session_id) {
  add_group_session(database_path, session_id, "Boekhouder");
}

}  // namespace mendavor::testing
