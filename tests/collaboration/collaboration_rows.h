// Rows of time registration and of the audit trail written straight into a migrated database, for
// the tests of the collaboration room and of its routes in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::collaboration::testing {

// A time entry of `company` on `date` (any text), by `user` or by nobody.
inline void add_time_entry(storage::Pool& pool, std::string_view company, std::string_view action, int minutes,
                           std::string_view date, std::optional<std::string_view> user = std::nullopt) {
  ASSERT_TRUE(
      pool.execute("INSERT INTO time_entries (company_id, user_id, action, minutes, entry_date) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   {company, user, action, minutes, date}));
}

// The entries the list's tests filter: ids 1-4 of default (intake 10 on 2024-03-01, controle 20
// and intake 30 on 2024-03-02, intake 40 without a date), 5 of acme (intake 50 on 2024-03-02).
inline void add_listed_entries(storage::Pool& pool) {
  add_time_entry(pool, "default", "intake", 10, "2024-03-01");
  add_time_entry(pool, "default", "controle", 20, "2024-03-02");
  add_time_entry(pool, "default", "intake", 30, "2024-03-02");
  add_time_entry(pool, "default", "intake", 40, "");
  add_time_entry(pool, "acme", "intake", 50, "2024-03-02");
}

// The entries the summary's tests add up: default's intake 10 (2024-03-01) and 30 (2024-03-03),
// controle 45 (2024-03-02), overig 5 (2024-04-01); acme's intake 500 (2024-03-01).
inline void add_summed_entries(storage::Pool& pool) {
  add_time_entry(pool, "default", "intake", 10, "2024-03-01");
  add_time_entry(pool, "default", "controle", 45, "2024-03-02");
  add_time_entry(pool, "default", "intake", 30, "2024-03-03");
  add_time_entry(pool, "default", "overig", 5, "2024-04-01");
  add_time_entry(pool, "acme", "intake", 500, "2024-03-01");
}

// An audit entry "POST" of `company` on `entity_type` `id` at `at` (SQLite datetime text).
inline void add_audit_entry(storage::Pool& pool, std::string_view company, std::string_view entity_type,
                            std::string_view at, std::string_view id = "x") {
  ASSERT_TRUE(
      pool.execute("INSERT INTO audit_log (company_id, action, entity_type, entity_id, timestamp) "
                   "VALUES (?1, 'POST', ?2, ?3, ?4)",
                   {company, entity_type, id, at}));
}

}  // namespace mendavor::collaboration::testing
