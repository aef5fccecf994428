// The rows of user administration: accounts with their company lists and memberships, the
// last-Admin guard, passwords and API keys. Every statement binds its values. Each change that
// writes more than one row, or that the guard protects, runs in one BEGIN IMMEDIATE transaction
// together with its checks, so it is written whole or not at all and two changes cannot both
// pass the guard. Thread-safe (each call borrows pool connections for its own duration).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"
#include "users/deletion_check.h"

namespace mendavor::users {

// ---- accounts

struct UserGroupEntry {
  std::string id;  // the membership's group id
  std::string name;
  std::string company_id;
};

struct UserEntry {
  std::string id;
  std::string username;
  std::string display_name;
  bool active = true;
  std::string created_at;
  std::optional<std::string> email;
  bool totp_enabled = false;
  std::vector<std::string> companies;  // user_companies rows, by company id
  std::vector<UserGroupEntry> groups;  // memberships of existing groups, by group name
};

// Every account (inactive ones too) by user name (byte order), read in one snapshot. Memberships
// whose group does not exist in their company are left out. Failure: Storage.
Result<std::vector<UserEntry>> list_users(storage::Pool& pool);

struct NewUser {
  std::string id;
  std::string username;
  std::string password_hash;
  std::string display_name;
  std::vector<std::string> companies;
  std::vector<std::string> groups;  // granted in every company of `companies` where such a group exists
};

// Writes the account, its company list and its memberships in one transaction; a group id that
// names no group of a company grants nothing there. The legacy `role` column, when the table
// still has it, gets 'Boekhouder'. Failure, nothing written: NotFound ("Company", the id) for a
// listed company that does not exist; Storage (a user name already taken among others).
Result<void> insert_user(storage::Pool& pool, const NewUser& user);

// Every row of `users`, active or not. Failure: Storage.
Result<std::int64_t> count_users(storage::Pool& pool);

// The usernames that differ only in letter case, made before such pairs were refused: each set in
// byte order, the sets by their first name, at most kListedNameSets of them. Failure: Storage.
inline constexpr std::size_t kListedNameSets = 50;
Result<std::vector<std::vector<std::string>>> usernames_differing_only_in_case(storage::Pool& pool);

struct FirstAdmin {
  std::string id;
  std::string username;
  std::string password_hash;
  std::string display_name;
};

// The first administrator: the account, its link to company `default` and its membership of the
// system group `Admin` there, in one transaction that first takes the write lock and checks that
// `users` is still empty, so of two set-ups at once exactly one succeeds. The legacy `role`
// column, when the table still has it, gets 'Admin'. Failure: Validation
// "error.auth.setup_already_done" (a user exists), Internal (company `default` has no system
// group `Admin`: no administrator who cannot administer), Storage; nothing written then.
Result<void> insert_first_admin(storage::Pool& pool, const FirstAdmin& admin);

// ---- the last-Admin guard

// True when `user_id` is a member of group `Admin` of company `default` (the membership that
// grants the administration keys) and no other active user is; the user's own active flag plays
// no part. Run inside the change it protects. Failure: Storage.
Result<bool> is_last_active_admin(storage::DbTransaction& tx, std::string_view user_id);

// Removes the account, once the last-Admin guard and then `check` pass in its transaction; its
// sessions, API keys, company list, sign-on links and reset tokens go with it through the
// cascading keys (memberships stay).
// Failure: NotFound("User", id) for an unknown id; Validation "error.auth.last_admin_delete" (the
// guard), the failure of `check`, Storage; nothing removed then.
Result<void> delete_user_account(storage::Pool& pool, std::string_view user_id, const DeletionCheck& check);

// Replaces the user's memberships in `company_id` with `group_ids`, keeping only ids of groups of
// that company (a repeated id once). For the last active administrator a list for `default`
// must hold the id of the `Admin` system group of `default`.
// Failure: NotFound("User", id) for an unknown user; Validation "error.auth.last_admin_demote",
// Storage; nothing changed then.
Result<void> replace_user_groups(storage::Pool& pool, std::string_view user_id, std::string_view company_id,
                                 const std::vector<std::string>& group_ids);

// Replaces the user's company list (a repeated id once). Failure, nothing changed:
// NotFound("User", id) for an unknown user; NotFound ("Company", the id) for a listed company that
// does not exist; Storage.
Result<void> replace_user_companies(storage::Pool& pool, std::string_view user_id,
                                    const std::vector<std::string>& company_ids);

struct ProfileChange {
  std::string id;
  std::optional<std::string> display_name;  // nullopt: unchanged
  std::optional<bool> active;
  std::optional<std::string> email;
};

// Writes the given columns of the account. Switching off is refused for the last active
// administrator, and then nothing of the change is written.
// Failure: NotFound("User", id) for an unknown id; Validation "error.auth.last_admin", Storage;
// nothing changed then.
Result<void> update_profile(storage::Pool& pool, const ProfileChange& change);

// ---- API keys

struct ApiKeyEntry {
  std::string id;
  std::string name;
  std::string company_id;
  bool active = true;
  std::string created_at;
  std::string username;  // of the key's user
};

// The keys, newest first; of one company when `company_id` is given (exact match). Revoked keys
// are listed. Failure: Storage.
Result<std::vector<ApiKeyEntry>> list_api_keys(storage::Pool& pool, const std::optional<std::string>& company_id);

struct NewApiKey {
  std::string id;
  std::string name;
  std::string key_hash;    // password hash of the whole key
  std::string key_prefix;  // its first 8 characters
  std::string user_id;
  std::string company_id;
};

// Stores an active key. Failure: Storage (no such company or user among others), nothing stored.
Result<void> insert_api_key(storage::Pool& pool, const NewApiKey& key);

// Switches the key off for good (a revoked key again changes nothing). Failure:
// NotFound("ApiKey", id) for an unknown id; Storage.
Result<void> revoke_api_key_row(storage::Pool& pool, std::string_view key_id);

}  // namespace mendavor::users
