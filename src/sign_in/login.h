// The steps of a login after the request's limits: the password login with the account lock and
// the second factor, and the single-user auto-login. Each writes its audit entries under company
// `system`.
#pragma once

#include <string_view>

#include "core/result.h"
#include "sign_in/session.h"
#include "storage/pool.h"

namespace mendavor::sign_in {

// The password login of `username` from `address`. Whether an account is locked (by wrong
// second-factor codes, which only a holder of the password can send) or deactivated is only told
// to a caller who gave its password; to everyone else such an account answers like a wrong
// password, and an unknown user name costs the same password check as a wrong password. A wrong
// password never counts towards the lock: the caller's limits per client address and name do
// (the login route's). With a second factor the session stays unverified and the answer is
// "requires_2fa". Failure: AuthFailed "error.auth.invalid_credentials",
// "error.auth.rate_limited" (locked), "error.auth.account_deactivated"; Internal, Storage.
Result<LoginAnswer> password_login(storage::Pool& pool, std::string_view username, std::string_view password,
                                   std::string_view address);

// A verified session of the first active administrator, for single-user mode. Failure:
// AuthFailed "error.auth.no_admin_user", "error.auth.single_user_totp_blocked"; Storage.
Result<LoginAnswer> single_user_login(storage::Pool& pool, std::string_view address);

}  // namespace mendavor::sign_in
