// The request records of the login module: the JSON bodies of login, set-up, the TOTP steps and
// invitation acceptance, and the query of the invitation lookup. Unknown keys are ignored; a
// missing or repeated key, or a value of the wrong type, refuses the request before a handler runs.
// Also the JSON forms of the login answers and the session answer (sign_in/session.h) and of
// an open invitation.
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "sign_in/session.h"
#include "users/self_service_store.h"

namespace mendavor::api::auth {

// POST /login. The user name is compared exactly (no trimming); the password has no length rule.
struct LoginRequest {
  std::string username;
  std::string password;
};

// POST /setup. `username` and `display_name` are trimmed by the handler; the password never is.
struct SetupBody {
  std::string username;
  std::string password;
  std::optional<std::string> display_name;
};

// POST /totp/verify.
struct TotpVerifyBody {
  std::string code;
};

// POST /totp/login: the unverified session the password login answered, and a code.
struct TotpLoginBody {
  std::string session_id;
  std::string code;
};

// POST /totp/disable: the current password confirms the change.
struct TotpDisableBody {
  std::string password;
};

// POST /accept-invite.
struct AcceptInviteBody {
  std::string token;
  std::string password;
};

// GET /invite-info?token=...
struct InviteInfoQuery {
  std::string token;
};

}  // namespace mendavor::api::auth

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::auth::LoginRequest);
MENDAVOR_JSON_RECORD(api::auth::SetupBody);
MENDAVOR_JSON_RECORD(api::auth::TotpVerifyBody);
MENDAVOR_JSON_RECORD(api::auth::TotpLoginBody);
MENDAVOR_JSON_RECORD(api::auth::TotpDisableBody);
MENDAVOR_JSON_RECORD(api::auth::AcceptInviteBody);
MENDAVOR_JSON_RECORD(api::auth::InviteInfoQuery);
// {id, username, display_name, groups, companies, locale (only when set)}
MENDAVOR_JSON_RECORD(sign_in::SignedInUser);
// {status, session_id, message (only when set), user (only when set)}
MENDAVOR_JSON_RECORD(sign_in::LoginAnswer);
// {valid, user_id, username, display_name, groups, locale}
MENDAVOR_JSON_RECORD(sign_in::SessionInfo);
// {email, display_name, company_name, expires_at}
MENDAVOR_JSON_RECORD(users::InviteInfo);

}  // namespace mendavor::json
