// The request records of the self-service and invitation routes under /api/v1/auth: the own
// password and locale, the password reset by mailed code, and client invitations. Unknown keys are
// ignored; a missing or repeated key, or a value of the wrong type (null included), refuses the
// request before a handler runs. Each record is also read from its array form (the values in the
// order of the fields).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "json/codec_fwd.h"
#include "sign_in/invitations.h"

namespace mendavor::api::auth {

// PUT /change-own-password. Both passwords are taken byte for byte.
struct ChangeOwnPasswordBody {
  std::string current_password;
  std::string new_password;
};

// PUT /change-own-locale. The handler trims the locale.
struct ChangeLocaleBody {
  std::string locale;
};

// POST /forgot-password. The handler trims and lower-cases the address.
struct ForgotPasswordBody {
  std::string email;
};

// POST /reset-password-token. The code is used exactly as sent.
struct ResetPasswordTokenBody {
  std::string token;
  std::string new_password;
};

// POST /invite-client: sign_in::ClientInvitation. Array form: 3 or 4 elements; `group_ids`
// absent or null: none.

}  // namespace mendavor::api::auth

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::auth::ChangeOwnPasswordBody);
MENDAVOR_JSON_RECORD(api::auth::ChangeLocaleBody);
MENDAVOR_JSON_RECORD(api::auth::ForgotPasswordBody);
MENDAVOR_JSON_RECORD(api::auth::ResetPasswordTokenBody);
MENDAVOR_JSON_RECORD(sign_in::ClientInvitation);

}  // namespace mendavor::json
