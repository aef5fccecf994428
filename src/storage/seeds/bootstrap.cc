// The fixed companies and the first administrator.
#include "storage/seeds/seeds.h"

#include "crypto/random.h"
#include "storage/pool.h"

namespace mendavor::storage {

Result<void> ensure_company(Pool& pool, std::string_view id, std::string_view name) {
  TRY(pool.execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?2)", {id, name}));
  return {};
}

Result<void> ensure_company(DbTransaction& tx, std::string_view id, std::string_view name) {
  TRY(tx.execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?2)", {id, name}));
  return {};
}

Result<bool> ensure_admin_user(Pool& pool, std::string_view username, std::string_view password_hash) {
  // IMMEDIATE: the count must still hold when the user is written.
  auto tx = TRY(pool.begin_immediate());
  if (TRY(tx.fetch_int("SELECT COUNT(*) FROM users")) != 0) return false;

  const std::string user_id = TRY(crypto::new_uuid_v4());

  // Old databases have the legacy `role` column (required there); newer ones may have dropped it
  // (refused there). Ask instead of assuming; an unreadable answer means "no column", and the
  // insert then reports whatever is really wrong.
  auto role_columns = tx.fetch_int("SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'role'");
  const bool has_role = role_columns && *role_columns > 0;
  TRY(tx.execute(has_role ? "INSERT INTO users (id, username, password_hash, display_name, role) "
                            "VALUES (?1, ?2, ?3, ?4, 'Admin')"
                          : "INSERT INTO users (id, username, password_hash, display_name) VALUES (?1, ?2, ?3, ?4)",
                 {user_id, username, password_hash, "Administrator"}));

  TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, 'default')", {user_id}));

  // The membership is what makes the user an administrator; a user without it could log in but do
  // nothing, and nobody could grant it rights. Refuse rather than leave such a user behind.
  auto joined = TRY(tx.execute(
      "INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) "
      "SELECT 'default', ?1, id FROM groups WHERE company_id = 'default' AND name = 'Admin' AND is_system = 1",
      {user_id}));
  if (joined != 1) return fail(DomainError::internal("company default has no system group Admin"));

  TRY(tx.commit());
  return true;
}

}  // namespace mendavor::storage
