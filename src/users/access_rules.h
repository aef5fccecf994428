// Who reaches which company and holds which keys there, read from the users' groups and company
// lists. The rules are the same for every caller: the authentication gate, the permission checks
// of the API and the stores that show a user only what their groups grant.
//
// The company rule:
//   - an installation administrator (member of group `Admin` of company `default`) reaches every
//     company; a member of `Admin` of another company reaches that company;
//   - a user listed in `user_companies` reaches the listed companies;
//   - a user listed for no company reaches only `default`.
//
// Every function runs its queries one after the other on the pool (no transaction), writes
// nothing and may run on any thread.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

// True when the user belongs to group `Admin` of company `default`. A database failure counts as
// no.
bool is_installation_admin(storage::Pool& pool, std::string_view user_id);

// The rules as SQL expressions (0 or 1) over a user and a company given as SQL terms (a parameter
// such as "?1", a column such as "s.user_id"), for a lookup that decides them in the same
// statement as what it reads: the authentication gate reads a session or key with them, so that a
// request asks the database once. `user` and `company` are code, never outside input. With a NULL
// company the company rule's value is NULL or 1 and means nothing.
// reaches_company_sql is the company rule: installation_admin_sql OR company_member_sql (the rule
// without the installation administrators). A lookup that wants both answers reads the two terms
// apart, since SQLite would otherwise evaluate the first one twice.
std::string installation_admin_sql(std::string_view user);
std::string company_member_sql(std::string_view user, std::string_view company);
std::string reaches_company_sql(std::string_view user, std::string_view company);

// The read-only rule, decided in the company a write acts on: true when the user's groups of
// `company_id` include `Readonly` and none of `Admin`, `Boekhouder`, `Api`, and the user is no
// installation administrator. Groups of other companies neither make the user read-only there nor
// lift the rule. A database failure counts as no groups: false (the write's key is still checked).
bool is_read_only_in_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id);

// Whether `user_id` reaches `company_id` by the company rule above (one query).
// Failure: Storage.
Result<bool> user_reaches_company(storage::Pool& pool, std::string_view user_id, std::string_view company_id);

// Whether the user belongs to some company: listed in `user_companies` for one, or a member of a
// group of one. A user who belongs to none (an account made by single sign-on that nobody has
// placed yet) reaches `default` by the company rule, but is no one's bookkeeper. Failure: Storage.
Result<bool> user_belongs_to_a_company(storage::Pool& pool, std::string_view user_id);

// Passes when a company has the id: a write checks it before anything is written, so that a
// mistyped company is refused rather than half served. Failure: NotFound ("Company", the id);
// Storage.
Result<void> require_existing_company(storage::Pool& pool, std::string_view company_id);

// The permission keys the user's groups grant in `company_id` (that company's groups only; no
// special rule for `Admin`). Empty when the database fails.
std::set<std::string> user_permission_keys(storage::Pool& pool, std::string_view company_id, std::string_view user_id);
bool user_has_permission(storage::Pool& pool, std::string_view company_id, std::string_view user_id,
                         std::string_view key);

}  // namespace mendavor::users
