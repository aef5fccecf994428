// Two-factor authentication: enrolment, its confirmation, the login step and switching it off.
//
// The secrets are stored sealed with the master key (bound to the user's row, so a sealed secret
// copied to another user does not open). A new enrolment goes to `totp_pending_secret`; the
// secret in force stays in force until a code of the new one is confirmed. Every accepted code
// stores its time step in `totp_last_step`, and older or equal steps are refused, so a code
// works once. Wrong codes at the login step count with the password failures towards the lock.
// Each step writes its audit entry under company `system`.
#pragma once

#include <string_view>

#include "core/result.h"
#include "secrets/master_key.h"
#include "sign_in/session.h"
#include "storage/pool.h"
#include "totp/enrolment.h"

namespace mendavor::sign_in {

// A new secret for the user, stored pending until confirmed. Failure: Internal, Storage.
Result<totp::TotpEnrolment> start_totp_enrolment(storage::Pool& pool, const secrets::MasterKey& key,
                                                 const SessionUser& user);

// A code of the pending secret puts it in force and switches 2FA on; without a pending secret, a
// code of the secret in force confirms it. Failure: Validation "error.auth.totp_not_configured",
// AuthFailed "error.auth.invalid_totp"; Internal, Storage.
Result<void> confirm_totp(storage::Pool& pool, const secrets::MasterKey& key, const SessionUser& user,
                          std::string_view code);

// Completes the session a password login left unverified. Failure: AuthFailed
// "error.auth.invalid_session", "error.auth.session_expired", "error.auth.account_deactivated",
// "error.auth.rate_limited" (locked), "error.auth.invalid_totp"; Validation
// "error.auth.session_already_verified"; Internal, Storage.
Result<LoginAnswer> totp_login(storage::Pool& pool, const secrets::MasterKey& key, std::string_view session_id,
                               std::string_view code, std::string_view address);

// The current password switches 2FA off and forgets every secret. A wrong password counts
// towards the lock, and a lock refuses the change before the password is looked at, so a stolen
// session cannot be used to guess the password. Failure: AuthFailed "error.auth.rate_limited",
// "error.auth.wrong_password"; Internal, Storage.
Result<void> disable_totp(storage::Pool& pool, std::string_view user_id, std::string_view password);

}  // namespace mendavor::sign_in
