// The groups' statements.
#include "users/group_store.h"

#include <algorithm>

#include "core/permission_catalogue.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "storage/company_rows.h"
#include "storage/row_decoders.h"
#include "users/access_rules.h"

namespace mendavor::users {
namespace {

DomainError group_not_found(std::string_view id) {
  return DomainError::not_found("Group", std::string(id));
}

// A group's name as sent, trimmed of white space; an empty one is refused.
Result<std::string> group_name(std::string_view sent) {
  std::string name(trim_white_space(sent));
  if (name.empty()) return fail(DomainError::validation("error.group.name_required"));
  return name;
}

// The catalogue keys among `keys`, each once, in the order given: texts outside the catalogue are
// passed over, and a key named twice is stored once rather than failing the primary key.
std::vector<std::string_view> known_keys(const std::vector<std::string>& keys) {
  std::vector<std::string_view> known;
  for (const std::string& key : keys) {
    if (is_known_permission(key) && std::find(known.begin(), known.end(), key) == known.end()) known.push_back(key);
  }
  return known;
}

// The group's current name and system flag, or NotFound. REQUIRES: inside the change's transaction.
struct GroupHead {
  std::string name;
  bool is_system = false;
};
Result<GroupHead> require_group(storage::DbTransaction& db, std::string_view company, std::string_view id) {
  auto row =
      TRY(db.fetch_optional("SELECT name, is_system FROM groups WHERE company_id = ?1 AND id = ?2", {company, id}));
  if (!row) return fail(group_not_found(id));
  return GroupHead{.name = TRY(row->text("name")), .is_system = TRY(row->int64("is_system")) == 1};
}

// AlreadyExists when another group of the company carries `name`.
Result<void> require_free_name(storage::DbTransaction& db, std::string_view company, std::string_view name,
                               std::string_view own_id) {
  auto taken = TRY(db.fetch_optional("SELECT 1 FROM groups WHERE company_id = ?1 AND name = ?2 AND id <> ?3",
                                     {company, name, own_id}));
  if (taken) return fail(DomainError::already_exists("Group", std::string(name)));
  return {};
}

Result<void> insert_keys(storage::DbTransaction& db, std::string_view company, std::string_view group_id,
                         const std::vector<std::string>& keys) {
  for (std::string_view key : known_keys(keys)) {
    TRY(db.execute("INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES (?1, ?2, ?3)",
                   {company, group_id, key}));
  }
  return {};
}

}  // namespace

Result<void> require_company_group(storage::DbTransaction& db, std::string_view company, std::string_view id) {
  TRY(require_group(db, company, id));
  return {};
}

Result<std::vector<GroupSummary>> load_group_summaries(storage::Pool& pool, std::string_view company) {
  auto rows = TRY(pool.fetch_all(
      "SELECT g.id, g.name, g.description, g.is_system, g.created_at, "
      "(SELECT COUNT(*) FROM user_groups ug WHERE ug.company_id = g.company_id AND ug.group_id = g.id) "
      "AS member_count, "
      "(SELECT COUNT(*) FROM group_permissions gp WHERE gp.company_id = g.company_id AND gp.group_id = g.id) "
      "AS perm_count "
      "FROM groups g WHERE g.company_id = ?1 ORDER BY g.is_system DESC, g.name ASC",
      {company}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<GroupSummary> {
    return GroupSummary{
        .id = TRY(row.text("id")),
        .name = TRY(row.text("name")),
        .description = row.lenient_text("description").value_or(""),
        .is_system = row.lenient_int64("is_system").value_or(0) != 0,
        .created_at = TRY(row.text("created_at")),
        .member_count = row.lenient_int64("member_count").value_or(0),
        .permission_count = row.lenient_int64("perm_count").value_or(0),
    };
  });
}

Result<GroupDetail> load_group_detail(storage::Pool& pool, std::string_view company, std::string_view id) {
  auto head = TRY(pool.fetch_optional(
      "SELECT id, name, description, is_system, created_at FROM groups WHERE company_id = ?1 AND id = ?2",
      {company, id}));
  if (!head) return fail(group_not_found(id));
  GroupDetail group{
      .id = TRY(head->text("id")),
      .name = TRY(head->text("name")),
      .description = head->lenient_text("description").value_or(""),
      .is_system = head->lenient_int64("is_system").value_or(0) != 0,
      .created_at = TRY(head->text("created_at")),
  };
  auto keys = TRY(pool.fetch_all("SELECT permission_key FROM group_permissions WHERE company_id = ?1 AND group_id = ?2",
                                 {company, id}));
  for (const storage::Row& row : keys) group.permissions.push_back(TRY(row.text("permission_key")));
  auto members = TRY(
      pool.fetch_all("SELECT u.id, u.username, u.display_name FROM user_groups ug JOIN users u ON u.id = ug.user_id "
                     "WHERE ug.company_id = ?1 AND ug.group_id = ?2 ORDER BY u.display_name",
                     {company, id}));
  for (const storage::Row& row : members) {
    group.members.push_back(GroupMember{
        .id = TRY(row.text("id")),
        .username = TRY(row.text("username")),
        .display_name = TRY(row.text("display_name")),
    });
  }
  return group;
}

Result<std::string> store_new_group(storage::Pool& pool, std::string_view company, std::string_view name_sent,
                                    std::string_view description, const std::vector<std::string>& keys) {
  const std::string name = TRY(group_name(name_sent));
  const std::string id = "grp_" + TRY(crypto::new_uuid_v4_simple());
  auto db = TRY(pool.begin_immediate());
  TRY(storage::require_company(db, company));
  TRY(require_free_name(db, company, name, id));
  TRY(db.execute("INSERT INTO groups (id, company_id, name, description, is_system) VALUES (?1, ?2, ?3, ?4, 0)",
                 {id, company, name, description}));
  TRY(insert_keys(db, company, id, keys));
  TRY(db.commit());
  return id;
}

// A system group keeps its name: the start-up seed, the `Admin` reach and the read-only rule find
// system groups by name, so a renamed one would silently stop being what it is.
Result<void> store_group_update(storage::Pool& pool, std::string_view company, std::string_view id,
                                const std::optional<std::string>& name_sent,
                                const std::optional<std::string>& description) {
  std::optional<std::string> name;
  if (name_sent) name = TRY(group_name(*name_sent));
  auto db = TRY(pool.begin_immediate());
  GroupHead group = TRY(require_group(db, company, id));
  if (name && *name != group.name) {
    if (group.is_system) return fail(DomainError::validation("error.group.system_protected"));
    TRY(require_free_name(db, company, *name, id));
  }
  TRY(
      db.execute("UPDATE groups SET name = COALESCE(?1, name), description = COALESCE(?2, description), "
                 "updated_at = datetime('now') WHERE company_id = ?3 AND id = ?4",
                 {name, description, company, id}));
  TRY(db.commit());
  return {};
}

Result<void> store_group_permissions(storage::Pool& pool, std::string_view company, std::string_view id,
                                     const std::vector<std::string>& keys) {
  auto db = TRY(pool.begin_immediate());
  TRY(require_group(db, company, id));
  TRY(db.execute("DELETE FROM group_permissions WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(insert_keys(db, company, id, keys));
  TRY(db.commit());
  return {};
}

Result<void> require_company_user(storage::Pool& pool, std::string_view company, std::string_view user_id) {
  auto user = TRY(pool.fetch_optional("SELECT 1 FROM users WHERE id = ?1", {user_id}));
  if (!user || !TRY(user_reaches_company(pool, user_id, company))) {
    return fail(DomainError::not_found("User", std::string(user_id)));
  }
  return {};
}

Result<void> store_membership(storage::Pool& pool, std::string_view company, std::string_view group_id,
                              std::string_view user_id, bool add) {
  auto db = TRY(pool.begin_immediate());
  TRY(require_group(db, company, group_id));
  TRY(db.execute(add ? "INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) VALUES (?1, ?2, ?3)"
                     : "DELETE FROM user_groups WHERE company_id = ?1 AND user_id = ?2 AND group_id = ?3",
                 {company, user_id, group_id}));
  TRY(db.commit());
  return {};
}

Result<void> store_group_deletion(storage::Pool& pool, std::string_view company, std::string_view id,
                                  const DeletionCheck& check) {
  auto db = TRY(pool.begin_immediate());
  GroupHead group = TRY(require_group(db, company, id));
  if (group.is_system) return fail(DomainError::validation("error.group.system_protected"));
  TRY(check(db));
  TRY(db.execute("DELETE FROM group_permissions WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(db.execute("DELETE FROM user_groups WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(db.execute("DELETE FROM groups WHERE company_id = ?1 AND id = ?2", {company, id}));
  TRY(db.commit());
  return {};
}

}  // namespace mendavor::users
