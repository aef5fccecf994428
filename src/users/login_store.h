// The rows of the login module: users as the login reads them, the failure counter and its lock,
// sessions, and the group and company lists of the login answers. Every statement binds its
// values; none of these functions keeps state. Thread-safe (each call borrows a pool connection
// for its own duration).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

// The user whose username equals ?1 in any letter case: a new account may not take a name that
// differs from an existing one only in case (ASCII letters, as SQLite folds them). Indexed.
inline constexpr std::string_view kUsernameTakenSql = "SELECT id FROM users WHERE username = ?1 COLLATE NOCASE LIMIT 1";

// Consecutive failures of a caller who gave the right password (wrong second-factor codes, a wrong
// current password to switch the second factor off) that lock an account, and how long the lock
// lasts. Wrong passwords at the login are not among them: anyone can send those.
inline constexpr std::int64_t kFailuresToLock = 5;
inline constexpr std::chrono::seconds kLockLength{900};
inline constexpr std::string_view kDefaultLocale = "nl-NL";

struct LoginUser {
  std::string id;
  std::string username;
  std::string password_hash;
  std::string display_name;
  bool active = true;
  std::optional<std::string> locked_until;
  bool totp_enabled = false;
  std::string locale;  // kDefaultLocale when the row's value cannot be read
};

// The user with exactly this user name, or nullopt. Failure: Storage.
Result<std::optional<LoginUser>> find_user_by_name(storage::Pool& pool, std::string_view username);
// The user with this id, or nullopt. Failure: Storage.
Result<std::optional<LoginUser>> find_user_by_id(storage::Pool& pool, std::string_view user_id);

// The active member of an `Admin` group (of any company) made first, for the single-user
// auto-login, or nullopt. Failure: Storage.
Result<std::optional<LoginUser>> find_first_active_admin(storage::Pool& pool);

// True while `locked_until` (timestamp text) lies after `now` (the same form); an empty text is
// no lock.
bool is_locked(const std::optional<std::string>& locked_until, std::string_view now);

struct FailureCount {
  std::int64_t count = 0;
  std::optional<std::string> locked_until;  // set when this failure locked the account
};

// Counts one failure of `user_id` in a single statement (parallel failures are all counted), and
// locks the account for kLockLength when the new count reaches kFailuresToLock; then logs the lock
// naming `username`. Failure: Storage (nothing counted).
Result<FailureCount> record_failure(storage::Pool& pool, std::string_view user_id, std::string_view username);

// Sets the counter to 0 and lifts the lock. Its failure is ignored: a login that succeeded stays
// a success.
void clear_failures(storage::Pool& pool, std::string_view user_id);

// The expiry of a session starting now: the setting `session_duration_hours` of company `default`
// ("24" when missing, unreadable, or so large that the instant would leave the calendar), in the
// stored timestamp form. A negative number gives a session that is already expired.
std::string session_expiry(storage::Pool& pool);

// Stores a session under the digest of `session_id`. Failure: Storage.
Result<void> insert_session(storage::Pool& pool, std::string_view session_id, std::string_view user_id,
                            std::string_view expires_at, bool verified);

// A new session of the user (a random version-4 UUID, stored under its digest) expiring after
// the configured lifetime; the id to hand to the client. Failure: Internal (random source),
// Storage.
Result<std::string> open_session(storage::Pool& pool, std::string_view user_id, bool verified);

// Inside `tx`: stores the user's new password hash and ends every login the old password opened:
// the user's sessions (pending second-factor ones too) but `kept_session` (a session digest;
// empty keeps none), and their unused reset codes. Failure: NotFound("User", id) for an unknown
// id; Storage.
Result<void> replace_password(storage::DbTransaction& tx, std::string_view user_id, std::string_view hash,
                              std::string_view kept_session = {});
// The same in a transaction of its own. Failure: those of the above; nothing changed then.
Result<void> replace_password(storage::Pool& pool, std::string_view user_id, std::string_view hash,
                              std::string_view kept_session = {});

// The company ids listed for the user in `user_companies`, in database order. Failure: Storage.
Result<std::vector<std::string>> user_company_ids(storage::Pool& pool, std::string_view user_id);

// The distinct names of the user's groups in every company, sorted; empty when the query fails.
std::vector<std::string> user_group_names(storage::Pool& pool, std::string_view user_id);

// Whether `users` still has the legacy `role` column (then NOT NULL, so inserts must fill it). A
// failing query counts as no.
bool users_have_role_column(storage::Pool& pool);

}  // namespace mendavor::users
