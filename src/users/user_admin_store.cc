// Statements of user administration.
#include "users/user_admin_store.h"

#include <algorithm>
#include <map>

#include "storage/company_rows.h"
#include "storage/row_decoders.h"
#include "users/login_store.h"
#include "users/user_lookup.h"

namespace mendavor::users {
namespace {

// Reads and changes accounts, their company lists, group memberships and API keys. The changes to
// existing accounts follow one path: take the write lock, refuse an unknown user, run the
// last-Admin guard where the change could remove an administrator, write, commit. An early return
// on that path skips the commit, which is what leaves the old rows in place. The guard looks only
// at company `default`, named here.
constexpr std::string_view kDefaultCompany = "default";

// As SQLite's NOCASE compares: only the ASCII letters fold.
bool same_in_ascii_case(std::string_view a, std::string_view b) {
  // Must fold exactly as the index that orders the names in usernames_differing_only_in_case: 'J'
  // becomes 'j', but an accented capital stays different from its small letter. A wider fold would
  // join names the database keeps apart.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, fold, fold);
}

// The user's company list rows, each company looked up first: a list naming a company that does not
// exist would grant nothing and hide the typing error. A repeated id is written once.
Result<void> write_company_list(storage::DbTransaction& tx, std::string_view user_id,
                                const std::vector<std::string>& company_ids) {
  // The caller owns the transaction and must not commit after a failure here, since companies
  // earlier in the list have already been inserted. An empty list writes nothing.
  for (const std::string& company : company_ids) {
    TRY(storage::require_company(tx, company));
    TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, ?2)", {user_id, company}));
  }
  return {};
}

}  // namespace

Result<std::vector<UserEntry>> list_users(storage::Pool& pool) {
  // One read transaction: the accounts and their lists come from the same moment.
  auto tx = TRY(pool.begin());
  auto users = TRY(tx.fetch_all(
      "SELECT id, username, display_name, active, created_at, email, totp_enabled FROM users ORDER BY username"));
  auto company_rows = TRY(tx.fetch_all("SELECT user_id, company_id FROM user_companies ORDER BY user_id, company_id"));
  auto group_rows =
      TRY(tx.fetch_all("SELECT DISTINCT ug.user_id, ug.group_id, g.name, g.company_id FROM user_groups ug "
                       "JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id ORDER BY ug.user_id, "
                       "g.name, g.company_id"));
  // All rows are in memory by now, so the snapshot can end before the decoding starts.
  TRY(tx.commit());

  // Both maps gather rows per user id, and push_back keeps the order of the queries, which is
  // where the sorting of the lists comes from. This avoids a query per user.
  std::map<std::string, std::vector<std::string>, std::less<>> companies;
  for (const storage::Row& row : company_rows) {
    companies[TRY(row.text("user_id"))].push_back(TRY(row.text("company_id")));
  }
  std::map<std::string, std::vector<UserGroupEntry>, std::less<>> groups;
  for (const storage::Row& row : group_rows) {
    groups[TRY(row.text("user_id"))].push_back(
        {TRY(row.text("group_id")), TRY(row.text("name")), TRY(row.text("company_id"))});
  }

  std::vector<UserEntry> entries;
  entries.reserve(users.size());
  for (const storage::Row& row : users) {
    UserEntry entry;
    entry.id = TRY(row.text("id"));
    entry.username = TRY(row.text("username"));
    entry.display_name = TRY(row.text("display_name"));
    entry.active = TRY(row.int64("active")) != 0;
    entry.created_at = TRY(row.text("created_at"));
    entry.email = TRY(row.optional_text("email"));
    // The one lenient column: a value that is missing counts as off, whereas an unreadable value
    // in the columns above fails the whole list.
    entry.totp_enabled = row.lenient_int64("totp_enabled").value_or(0) != 0;
    // A user without rows is not in the map and keeps an empty list. Moving is fine because the
    // entry is not looked up again.
    if (auto found = companies.find(entry.id); found != companies.end()) entry.companies = std::move(found->second);
    if (auto found = groups.find(entry.id); found != groups.end()) entry.groups = std::move(found->second);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<void> insert_user(storage::Pool& pool, const NewUser& user) {
  // Asked before the transaction opens, because it goes through the pool and not through `tx`.
  const bool role_column = users_have_role_column(pool);
  auto tx = TRY(pool.begin_immediate());
  // "Jan" and "jan" would be two logins that people and mail addresses cannot tell apart.
  if (TRY(tx.fetch_optional(kUsernameTakenSql, {user.username}))) {
    return fail(DomainError::already_exists("User", user.username));
  }
  TRY(tx.execute(role_column ? "INSERT INTO users (id, username, password_hash, display_name, role) "
                               "VALUES (?1, ?2, ?3, ?4, 'Boekhouder')"
                             : "INSERT INTO users (id, username, password_hash, display_name) VALUES (?1, ?2, ?3, ?4)",
                 {user.id, user.username, user.password_hash, user.display_name}));
  TRY(write_company_list(tx, user.id, user.companies));
  // Memberships are the product of both lists: two companies and three groups run six statements,
  // and the SELECT yields a row only where the group exists in that company. With no companies, no
  // group is granted.
  for (const std::string& company : user.companies) {
    for (const std::string& group : user.groups) {
      TRY(
          tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) "
                     "SELECT ?1, ?2, id FROM groups WHERE company_id = ?1 AND id = ?3",
                     {company, user.id, group}));
    }
  }
  return tx.commit();
}

// Equal names are neighbours in the index order, so one pass finds the sets. For Jan, jan, Piet
// the run holds Jan and jan until Piet closes it; the run with Piet alone is dropped. INDEXED BY
// makes the statement fail if the index is absent, instead of falling back to another plan.
Result<std::vector<std::vector<std::string>>> usernames_differing_only_in_case(storage::Pool& pool) {
  // Every username once, along the case-blind index: the installation's staff, not the books.
  auto rows = TRY(pool.fetch_all(
      "SELECT username FROM users INDEXED BY idx_users_username_nocase ORDER BY username COLLATE NOCASE"));
  std::vector<std::vector<std::string>> sets;
  std::vector<std::string> run;  // names equal without case, side by side in the index
  auto close_run = [&] {
    if (run.size() > 1 && sets.size() < kListedNameSets) {
      // The index order does not settle the order of names equal without case, so the run is
      // sorted by bytes: Jan before jan.
      std::ranges::sort(run);
      sets.push_back(std::move(run));
    }
    // Also brings the moved-from vector back to a known empty state before the next name is added.
    run.clear();
  };
  for (const storage::Row& row : rows) {
    std::string name = TRY(row.text("username"));
    if (!run.empty() && !same_in_ascii_case(run.front(), name)) close_run();
    run.push_back(std::move(name));
  }
  // The last run has no following name to close it.
  close_run();
  return sets;
}

Result<std::int64_t> count_users(storage::Pool& pool) {
  return pool.fetch_int("SELECT COUNT(*) FROM users");
}

Result<void> insert_first_admin(storage::Pool& pool, const FirstAdmin& admin) {
  const bool role_column = users_have_role_column(pool);
  auto tx = TRY(pool.begin_immediate());
  // Counted under the write lock: a second set-up waits for the first to finish and then sees its
  // user.
  if (TRY(tx.fetch_int("SELECT COUNT(*) FROM users")) > 0) {
    return fail(DomainError::validation("error.auth.setup_already_done"));
  }
  auto admin_group = TRY(tx.fetch_optional(
      "SELECT id FROM groups WHERE company_id = 'default' AND name = 'Admin' AND is_system = 1 LIMIT 1"));
  if (!admin_group) return fail(DomainError::internal("company default has no system group Admin"));
  const std::string group_id = TRY(admin_group->text("id"));
  TRY(tx.execute(role_column ? "INSERT INTO users (id, username, password_hash, display_name, role) "
                               "VALUES (?1, ?2, ?3, ?4, 'Admin')"
                             : "INSERT INTO users (id, username, password_hash, display_name) "
                               "VALUES (?1, ?2, ?3, ?4)",
                 {admin.id, admin.username, admin.password_hash, admin.display_name}));
  TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, 'default')", {admin.id}));
  TRY(tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, ?2)",
                 {admin.id, group_id}));
  return tx.commit();
}

// Suppose A is active and B inactive, both members. For A no other active member is counted, so
// the result is true; for B the count is 1, so it is false.
Result<bool> is_last_active_admin(storage::DbTransaction& tx, std::string_view user_id) {
  auto member = TRY(tx.fetch_optional(
      "SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = ?1 AND ug.company_id = ?2 AND g.name = 'Admin' LIMIT 1",
      {user_id, kDefaultCompany}));
  // Without this exit, a user who is no member would count as the last one whenever no active
  // administrator exists.
  if (!member) return false;
  auto others =
      TRY(tx.fetch_int("SELECT COUNT(DISTINCT u.id) FROM users u JOIN user_groups ug ON ug.user_id = u.id "
                       "JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
                       "WHERE u.active = 1 AND ug.company_id = ?2 AND g.name = 'Admin' AND u.id != ?1",
                       {user_id, kDefaultCompany}));
  return others == 0;
}

Result<void> delete_user_account(storage::Pool& pool, std::string_view user_id, const DeletionCheck& check) {
  auto tx = TRY(pool.begin_immediate());
  // A DELETE of an unknown id would succeed with no rows changed, so the user must be required
  // first.
  TRY(users::require_user(tx, user_id));
  if (TRY(is_last_active_admin(tx, user_id))) return fail(DomainError::validation("error.auth.last_admin_delete"));
  // Runs in the same transaction, so what `check` finds still holds when the row is deleted.
  TRY(check(tx));
  TRY(tx.execute("DELETE FROM users WHERE id = ?1", {user_id}));
  return tx.commit();
}

Result<void> replace_user_groups(storage::Pool& pool, std::string_view user_id, std::string_view company_id,
                                 const std::vector<std::string>& group_ids) {
  auto tx = TRY(pool.begin_immediate());
  TRY(users::require_user(tx, user_id));
  // Only a list for `default` can take away the membership that keeps the installation
  // administrable; lists for other companies leave it alone.
  if (company_id == kDefaultCompany && TRY(is_last_active_admin(tx, user_id))) {
    auto admin_group = TRY(tx.fetch_optional(
        "SELECT id FROM groups WHERE company_id = ?1 AND name = 'Admin' AND is_system = 1", {kDefaultCompany}));
    std::string admin_id;
    if (admin_group) admin_id = TRY(admin_group->text("id"));
    // If the system group cannot be found, no list can prove that the membership stays, so the
    // change is refused as well.
    if (admin_id.empty() || std::find(group_ids.begin(), group_ids.end(), admin_id) == group_ids.end()) {
      return fail(DomainError::validation("error.auth.last_admin_demote"));
    }
  }
  // Clears this company's memberships only. The inserts below then rebuild them, and ids that
  // match no group of the company add nothing.
  TRY(tx.execute("DELETE FROM user_groups WHERE company_id = ?1 AND user_id = ?2", {company_id, user_id}));
  for (const std::string& group : group_ids) {
    TRY(
        tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) "
                   "SELECT ?1, ?2, id FROM groups WHERE company_id = ?1 AND id = ?3",
                   {company_id, user_id, group}));
  }
  return tx.commit();
}

Result<void> replace_user_companies(storage::Pool& pool, std::string_view user_id,
                                    const std::vector<std::string>& company_ids) {
  auto tx = TRY(pool.begin_immediate());
  TRY(users::require_user(tx, user_id));
  // The old list goes first; an unknown company in the new one ends the call before the commit and
  // so brings it back. An empty list leaves the user without companies. Memberships in
  // `user_groups` are not touched.
  TRY(tx.execute("DELETE FROM user_companies WHERE user_id = ?1", {user_id}));
  TRY(write_company_list(tx, user_id, company_ids));
  return tx.commit();
}

Result<void> update_profile(storage::Pool& pool, const ProfileChange& change) {
  auto tx = TRY(pool.begin_immediate());
  TRY(users::require_user(tx, change.id));
  // True only when the change explicitly carries false; an absent flag or true skips the guard. It
  // is tested before the first UPDATE, so a refusal concerns the name and address too.
  if (change.active == std::optional<bool>(false) && TRY(is_last_active_admin(tx, change.id))) {
    return fail(DomainError::validation("error.auth.last_admin"));
  }
  if (change.display_name) {
    TRY(tx.execute("UPDATE users SET display_name = ?2 WHERE id = ?1", {change.id, *change.display_name}));
  }
  if (change.active) {
    TRY(tx.execute("UPDATE users SET active = ?2 WHERE id = ?1", {change.id, std::int64_t{*change.active ? 1 : 0}}));
  }
  if (change.email) TRY(tx.execute("UPDATE users SET email = ?2 WHERE id = ?1", {change.id, *change.email}));
  return tx.commit();
}

Result<std::vector<ApiKeyEntry>> list_api_keys(storage::Pool& pool, const std::optional<std::string>& company_id) {
  // ?1 switches the filter: it is 0 without a company, which makes the condition true for each
  // row, and 1 with one, so that ?2 decides. The inner join leaves out keys without a user row.
  auto rows = TRY(pool.fetch_all(
      "SELECT ak.id, ak.name, ak.company_id, ak.active, ak.created_at, u.username FROM api_keys ak "
      "JOIN users u ON ak.user_id = u.id WHERE (?1 = 0 OR ak.company_id = ?2) ORDER BY ak.created_at DESC",
      {std::int64_t{company_id ? 1 : 0}, company_id.value_or("")}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<ApiKeyEntry> {
    return ApiKeyEntry{TRY(row.text("id")),           TRY(row.text("name")),       TRY(row.text("company_id")),
                       TRY(row.int64("active")) != 0, TRY(row.text("created_at")), TRY(row.text("username"))};
  });
}

Result<void> insert_api_key(storage::Pool& pool, const NewApiKey& key) {
  // `active` and `created_at` are not named, so a new key gets whatever the table's defaults give
  // them.
  TRY(pool.execute(
      "INSERT INTO api_keys (id, name, key_hash, key_prefix, user_id, company_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {key.id, key.name, key.key_hash, key.key_prefix, key.user_id, key.company_id}));
  return {};
}

Result<void> revoke_api_key_row(storage::Pool& pool, std::string_view key_id) {
  // The WHERE tests only the id, and SQLite counts matched rows even when the value stays the
  // same. A key already revoked therefore counts 1 and succeeds; 0 means the id is unknown.
  if (TRY(pool.execute("UPDATE api_keys SET active = 0 WHERE id = ?1", {key_id})) == 0) {
    return fail(DomainError::not_found("ApiKey", std::string(key_id)));
  }
  return {};
}

}  // namespace mendavor::users
