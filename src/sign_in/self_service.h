// The account's own changes: the password (after the current one is verified), the locale, and
// the password reset by a code sent by e-mail. The reset code exists only in the mail: the
// database keeps its SHA-256 digest, and no answer, log line or audit entry carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "secrets/master_key.h"
#include "storage/pool.h"

namespace mendavor::sign_in {

// The shortest new password the own-password change and the reset take, in UTF-8 bytes.
inline constexpr std::size_t kMinPasswordBytes = 6;

// The user's new password, once `current` matches; the user's other sessions end, the one whose
// digest is `kept_session` stays. The length rule comes before the current password is looked
// at, so a short new password leaves no audit entry. Failure: Validation
// "error.auth.password_min_length", AuthFailed "error.auth.wrong_password"; Internal, Storage.
Result<void> change_own_password(storage::Pool& pool, std::string_view user_id, std::string_view current,
                                 std::string_view new_password, std::string_view kept_session);

// The locale of the session's user, trimmed of Unicode white space (1 to 32 bytes); returns it.
// Failure: AuthFailed "error.auth.no_session", "error.auth.invalid_session"; Validation
// "error.auth.invalid_locale"; Storage.
Result<std::string> change_own_locale(storage::Pool& pool, const std::optional<std::string>& session_id,
                                      std::string_view locale);

// Mails a one-hour reset code to the active account with the address (trimmed, lower-cased), if
// there is one; nothing happens for an unknown or empty address. A mail that cannot be sent is
// logged. Failure: Internal, Storage.
Result<void> request_password_reset(storage::Pool& pool, const secrets::MasterKey& key, std::string_view email);

// Sets the new password with a mailed code, taken exactly as sent. A short new password is refused
// before the code is looked at, so the code stays open. Failure: Validation
// "error.auth.password_min_length"; AuthFailed "error.auth.invalid_reset_code",
// "error.auth.reset_code_used"; Internal, Storage.
Result<void> reset_password_with_code(storage::Pool& pool, std::string_view code, std::string_view new_password);

}  // namespace mendavor::sign_in
