// The company rule, the read-only rule and the permission keys.
#include "users/access_rules.h"

#include <algorithm>
#include "storage/company_rows.h"

namespace mendavor::users {
namespace {

constexpr std::string_view kAdminGroup = "Admin";
constexpr std::string_view kDefaultCompany = "default";

}  // namespace

bool is_installation_admin(storage::Pool& pool, std::string_view user_id) {
  auto row = pool.fetch_optional(
      "SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = ?1 AND ug.company_id = 'default' AND g.name = ?2 LIMIT 1",
      {user_id, kAdminGroup});
  return row && row->has_value();
}

bool is_read_only_in_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id) {
  // The user's groups of the company, and `Admin` of `default`, which lifts the rule everywhere.
  auto rows = pool.fetch_all(
      "SELECT DISTINCT g.name FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
      "AND g.id = ug.group_id WHERE ug.user_id = ?1 AND (ug.company_id = ?2 OR (ug.company_id = 'default' "
      "AND g.name = ?3))",
      {user_id, company_id, kAdminGroup});
  if (!rows) return false;
  bool read_only = false;
  for (const storage::Row& row : *rows) {
    auto name = row.lenient_text("name");
    if (!name) continue;
    if (*name == kAdminGroup || *name == "Boekhouder" || *name == "Api") return false;
    if (*name == "Readonly") read_only = true;
  }
  return read_only;
}

Result<bool> user_reaches_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id) {
  // Administrators of `default` reach everything; administrators of the company reach it.
  auto admin = pool.fetch_optional(
      "SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = ?1 AND g.name = ?2 AND ug.company_id IN ('default', ?3) LIMIT 1",
      {user_id, kAdminGroup, company_id});
  if (admin && admin->has_value()) return true;

  auto rows = pool.fetch_all("SELECT company_id FROM user_companies WHERE user_id = ?1", {user_id});
  if (!rows) return std::unexpected(std::move(rows).error());
  if (rows->empty()) return company_id == kDefaultCompany;
  return std::any_of(rows->begin(), rows->end(), [&](const storage::Row& row) {
    auto listed = row.lenient_text("company_id");
    return listed && *listed == company_id;
  });
}

Result<bool> user_belongs_to_a_company(storage::Pool& pool, std::string_view user_id) {
  const std::int64_t found =
      TRY(pool.fetch_int("SELECT EXISTS (SELECT 1 FROM user_companies WHERE user_id = ?1) "
                         "OR EXISTS (SELECT 1 FROM user_groups WHERE user_id = ?1)",
                         {user_id}));
  return found != 0;
}

Result<void> require_existing_company(storage::Pool& pool, std::string_view company_id) {
  return storage::require_company(pool, company_id);
}

std::set<std::string> user_permission_keys(storage::Pool& pool, std::string_view company_id, std::string_view user_id) {
  std::set<std::string> keys;
  auto rows = pool.fetch_all(
      "SELECT DISTINCT gp.permission_key FROM user_groups ug JOIN group_permissions gp "
      "ON gp.company_id = ug.company_id AND gp.group_id = ug.group_id WHERE ug.company_id = ?1 AND ug.user_id = ?2",
      {company_id, user_id});
  if (!rows) return keys;
  for (const storage::Row& row : *rows) {
    if (auto key = row.lenient_text("permission_key")) keys.insert(std::move(*key));
  }
  return keys;
}

bool user_has_permission(storage::Pool& pool, std::string_view company_id, std::string_view user_id,
                         std::string_view key) {
  return user_permission_keys(pool, company_id, user_id).contains(std::string(key));
}

}  // namespace mendavor::users
