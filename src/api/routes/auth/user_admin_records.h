// The request records of user administration under /api/v1/auth: accounts, memberships, company
// lists, profiles, administrator passwords and API keys, and the JSON forms of the listed accounts
// and keys. Unknown keys are ignored; a missing or
// repeated key, or a value of the wrong type, refuses the request before a handler runs. Each
// record is read from a JSON object or from its array form (values in the order of the fields).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/codec_fwd.h"
#include "sign_in/administration.h"
#include "users/user_admin_store.h"

namespace mendavor::api::auth {

// POST /users: sign_in::NewAccount. Array form: 3 to 5 elements; `companies` absent or null:
// `default` alone; `groups` absent: none (refused).

// PUT /users/groups. Array form: exactly 3 elements.
struct SetUserGroupsBody {
  std::string user_id;
  std::string company_id;  // absent: "default"; null is refused
  std::vector<std::string> groups;
};

// PUT /users/companies. Array form: exactly 2 elements.
struct SetCompaniesBody {
  std::string user_id;
  std::vector<std::string> companies;
};

// PUT /users/update: users::ProfileChange; absent and null both leave a column unchanged. Array
// form: exactly 4.

// PUT /users/password: the password is used exactly as sent (no trimming, no length rule).
struct ChangePasswordBody {
  std::string user_id;
  std::string new_password;
};

// PUT /users/reset-password.
struct AdminResetPasswordBody {
  std::string user_id;
};

// POST /api-keys. Array form: exactly 3 elements, the last may be null.
struct CreateApiKeyBody {
  std::string name;
  std::string company_id;
  std::optional<std::string> user_id;  // absent or null: the calling administrator
};

}  // namespace mendavor::api::auth

namespace mendavor::json {

MENDAVOR_JSON_RECORD(sign_in::NewAccount);
MENDAVOR_JSON_RECORD(api::auth::SetUserGroupsBody);
MENDAVOR_JSON_RECORD(api::auth::SetCompaniesBody);
MENDAVOR_JSON_RECORD(users::ProfileChange);
MENDAVOR_JSON_RECORD(api::auth::ChangePasswordBody);
MENDAVOR_JSON_RECORD(api::auth::AdminResetPasswordBody);
MENDAVOR_JSON_RECORD(api::auth::CreateApiKeyBody);
// {id, username, display_name, active, created_at, email (null when none), totp_enabled,
// companies, groups: [{id, name, company_id}]}
MENDAVOR_JSON_RECORD(users::UserEntry);
MENDAVOR_JSON_RECORD(users::UserGroupEntry);
// {id, name, company_id, active, created_at, username}
MENDAVOR_JSON_RECORD(users::ApiKeyEntry);

}  // namespace mendavor::json
