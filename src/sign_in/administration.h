// The making of accounts and credentials by the first run and by administrators: the first
// administrator, new users, the temporary password of an administrator's reset, and API keys.
// New passwords and keys exist only in what these functions return; the database keeps their
// Argon2id hashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::sign_in {

// The first administrator of company `default`, while no user exists: the user name and display
// name trimmed (an empty display name: the user name), the password of at least 6 bytes. Returns
// the trimmed user name. Failure: Validation "error.auth.setup_already_done",
// "error.auth.username_required", "error.auth.password_too_short"; Internal, Storage.
Result<std::string> create_first_admin(storage::Pool& pool, std::string_view username, std::string_view password,
                                       std::optional<std::string_view> display_name);

// A new account listed for `companies` (none: `default` alone), joining every group of `groups`
// that exists in each of them; returns its id. Failure: Validation "error.user.groups_required";
// Internal, Storage.
struct NewAccount {
  std::string username;
  std::string password;
  std::string display_name;
  std::optional<std::vector<std::string>> companies;
  std::vector<std::string> groups;
};
Result<std::string> create_account(storage::Pool& pool, NewAccount account);

// A new temporary password for the user (12 random lower-case hexadecimal digits), set in place
// of the old one; every session of the user ends. Returns the password. Failure: Internal,
// Storage.
Result<std::string> reset_to_temporary_password(storage::Pool& pool, std::string_view user_id,
                                                std::string_view admin_id);

// A new API key of `user_id` for `company_id`, named `name`: two random version-4 UUIDs joined
// by a hyphen (73 characters). Failure: Internal, Storage.
struct IssuedApiKey {
  std::string id;
  std::string key;
};
Result<IssuedApiKey> issue_api_key(storage::Pool& pool, std::string_view name, std::string_view user_id,
                                   std::string_view company_id);

}  // namespace mendavor::sign_in
