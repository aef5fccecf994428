// Sessions as the login routes see them: the signed-in user they answer with, the session answer
// of /me, and the live session the second-factor and own-account routes act for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::sign_in {

// The user a login answers with: id, user name, display name, groups, companies and, when given,
// the locale.
struct SignedInUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::vector<std::string> groups;
  std::vector<std::string> companies;
  std::optional<std::string> locale;
};

// The answer of a login step: "ok" with the signed-in user, or "requires_2fa" with a message
// and no user. The session id is the new session's (unverified while a second factor is due).
struct LoginAnswer {
  std::string status;
  std::string session_id;
  std::string message;               // empty: none
  std::optional<SignedInUser> user;  // none while a second factor is due
};

// The user's groups and companies filled in.
Result<SignedInUser> signed_in_user(storage::Pool& pool, std::string user_id, std::string username,
                                    std::string display_name, std::optional<std::string> locale = std::nullopt);

// The answer of /me and /check.
struct SessionInfo {
  bool valid = true;
  std::string user_id;
  std::string username;
  std::string display_name;
  std::vector<std::string> groups;
  std::string locale;
};

// The session `session_id` names (none: no session sent). Failure: AuthFailed
// "error.auth.no_session", "error.auth.invalid_session", "error.auth.session_expired",
// "error.auth.account_deactivated", "error.auth.2fa_required"; Storage.
Result<SessionInfo> session_info(storage::Pool& pool, const std::optional<std::string>& session_id);

// The user of a live session for the second-factor and own-account routes: unexpired, of an
// active user. Failure: AuthFailed "error.auth.no_session", "error.auth.invalid_session" (an API
// key sent as a bearer value lands here too), Storage.
struct SessionUser {
  std::string user_id;
  std::string username;
};
Result<SessionUser> live_session_user(storage::Pool& pool, const std::optional<std::string>& session_id);

}  // namespace mendavor::sign_in
