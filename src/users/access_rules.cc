// The company rule, the read-only rule and the permission keys.
#include "users/access_rules.h"

#include <fmt/format.h>

#include "storage/company_rows.h"

namespace mendavor::users {
namespace {

constexpr std::string_view kAdminGroup = "Admin";
constexpr std::string_view kDefaultCompany = "default";

std::string admin_of_sql(std::string_view user, std::string_view company) {
  return fmt::format(
      "EXISTS (SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = {} AND ug.company_id = {} AND g.name = '{}')",
      user, company, kAdminGroup);
}

}  // namespace

std::string installation_admin_sql(std::string_view user) {
  return admin_of_sql(user, fmt::format("'{}'", kDefaultCompany));
}

std::string reaches_company_sql(std::string_view user, std::string_view company) {
  return fmt::format("({} OR {})", installation_admin_sql(user), company_member_sql(user, company));
}

std::string company_member_sql(std::string_view user, std::string_view company) {
  return fmt::format(
      "({0} OR EXISTS (SELECT 1 FROM user_companies uc WHERE uc.user_id = {1} AND uc.company_id = {2}) "
      "OR ({2} = '{3}' AND NOT EXISTS (SELECT 1 FROM user_companies uc WHERE uc.user_id = {1})))",
      admin_of_sql(user, company), user, company, kDefaultCompany);
}

bool is_installation_admin(storage::Pool& pool, std::string_view user_id) {
  static const std::string kQuery = "SELECT " + installation_admin_sql("?1");
  auto admin = pool.fetch_int(kQuery, {user_id});
  return admin && *admin != 0;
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
  static const std::string kQuery = "SELECT " + reaches_company_sql("?1", "?2");
  return TRY(pool.fetch_int(kQuery, {user_id, company_id})) != 0;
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
