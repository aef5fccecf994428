// The rows of two-factor authentication: a user's sealed secrets (the one in force and a pending
// one), the time step of the last accepted code, and the login step that verifies a session.
// The secrets arrive here sealed and leave sealed; opening them is the caller's. Every statement
// binds its values. Thread-safe (each call borrows pool connections for its own duration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

struct TotpSecrets {
  std::optional<std::string> in_force;  // `totp_secret`
  std::optional<std::string> pending;   // `totp_pending_secret`
  std::optional<std::int64_t> last_step;
};

// The user's stored secrets. Failure: Storage (no such user included).
Result<TotpSecrets> load_totp_secrets(storage::Pool& pool, std::string_view user_id);

// Stores a new enrolment's secret as pending; the secret in force stays. Failure: Storage.
Result<void> store_pending_totp_secret(storage::Pool& pool, std::string_view user_id, std::string_view sealed);

// Puts `sealed` in force with the accepted `step` and switches 2FA on, guarded by the stored form
// the code was checked against (`checked`, the pending secret when `from_pending`, else the one in
// force, whose step must also still be older): false when a racing request or a replaced secret
// got there first, and nothing changed. Failure: Storage.
Result<bool> confirm_totp_secret(storage::Pool& pool, std::string_view user_id, std::string_view sealed,
                                 std::int64_t step, std::string_view checked, bool from_pending);

// A session waiting for its second factor, with what the login step needs of its user.
struct TotpLoginSession {
  std::string user_id;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> verified;
  std::optional<std::string> username;
  std::optional<std::string> display_name;
  std::optional<std::int64_t> active;
  std::optional<std::string> locked_until;
  std::optional<std::string> totp_secret;
  std::optional<std::int64_t> totp_last_step;
};

// The session stored under `digest`, or nullopt. Failure: Storage, Internal (a user id that does
// not read as text).
Result<std::optional<TotpLoginSession>> find_totp_login_session(storage::Pool& pool, std::string_view digest);

enum class TotpLoginOutcome : std::uint8_t {
  Verified,         // the step is stored, the failures are cleared, the session is verified
  CodeUsed,         // the step was taken meanwhile (or the secret replaced): nothing changed
  AlreadyVerified,  // another request verified the session first: nothing changed
};

// In one transaction: stores the accepted step and `sealed` (guarded as confirm_totp_secret, by
// `checked`), ends the failure count and lock, and verifies the session under `digest`.
// Failure: Storage; nothing changed then.
Result<TotpLoginOutcome> complete_totp_login(storage::Pool& pool, std::string_view user_id, std::string_view digest,
                                             std::int64_t step, std::string_view sealed, std::string_view checked);

// Switches 2FA off and forgets every secret and step of the user. Failure: Storage.
Result<void> disable_totp(storage::Pool& pool, std::string_view user_id);

}  // namespace mendavor::users
