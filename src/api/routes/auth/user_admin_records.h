// The request records of user administration under /api/v1/auth: accounts, memberships, company
// lists, profiles, administrator passwords and API keys. Unknown keys are ignored; a missing or
// repeated key, or a value of the wrong type, refuses the request before a handler runs. Each
// record is read from a JSON object or from its array form (values in the order of the fields).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/codec_fwd.h"

namespace mendavor::api::auth {

// POST /users. Array form: 3 to 5 elements.
struct CreateUserBody {
  std::string username;
  std::string password;
  std::string display_name;
  std::optional<std::vector<std::string>> companies;  // absent or null: `default` alone
  std::vector<std::string> groups;                    // absent: none (refused by the handler)
};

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

// PUT /users/update: absent and null both leave a column unchanged. Array form: exactly 4.
struct UpdateUserBody {
  std::string id;
  std::optional<std::string> display_name;
  std::optional<bool> active;
  std::optional<std::string> email;
};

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

MENDAVOR_JSON_RECORD(api::auth::CreateUserBody);
MENDAVOR_JSON_RECORD(api::auth::SetUserGroupsBody);
MENDAVOR_JSON_RECORD(api::auth::SetCompaniesBody);
MENDAVOR_JSON_RECORD(api::auth::UpdateUserBody);
MENDAVOR_JSON_RECORD(api::auth::ChangePasswordBody);
MENDAVOR_JSON_RECORD(api::auth::AdminResetPasswordBody);
MENDAVOR_JSON_RECORD(api::auth::CreateApiKeyBody);

}  // namespace mendavor::json
