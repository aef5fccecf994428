// The rows every database must hold, written at every start right after the schema scripts and
// their checks: the fixed companies, the built-in bank CSV profiles, the default settings, the
// permission catalogue with the system groups of every company, and the first administrator.
//
// Every step can run again on a database of any age. What users changed stays: companies, user
// bank profiles and settings are only added when missing (built-in profiles are brought up to
// the banks' current exports), system groups are only created when missing
// and get their default permissions at creation, and the administrator is written only while no
// user exists.
//
// Start-up calls, in this order (run_seeds does exactly this):
//   seed_companies      fatal on failure
//   seed_bank_profiles  a failure ends this step only; the start goes on
//   seed_settings       a failure ends this step only; the start goes on
//   seed_permissions    a failure ends this step only; the start goes on
//   seed_first_admin    fatal on failure
// A fatal failure carries the fixed text to print before the cause ("{what}: {cause}").
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {

class Pool;
class DbTransaction;

// --- Company and administrator bootstrap ------------------------------------------------------

// Writes the company (id, name) unless a company with that id exists, whose name then stays.
// No validation of id or name. Failure: the database error.
Result<void> ensure_company(Pool& pool, std::string_view id, std::string_view name);
// The same inside a transaction the caller commits.
Result<void> ensure_company(DbTransaction& tx, std::string_view id, std::string_view name);

// Gives the company each of the five system groups it lacks, created with its default
// permissions; groups that exist stay as the administrators left them. The seed does this for
// every company at start; a company created while the server runs needs it at once, so that its
// groups can be granted and invited into before the next start. Failure: the database error.
Result<void> ensure_system_groups(DbTransaction& tx, std::string_view company_id);

// While the `users` table is empty (inactive users count), creates the user `username` with the
// PHC string `password_hash` (stored unchanged) and display name "Administrator", gives it access
// to company "default" and makes it a member of the system group "Admin" of "default". All of it
// is one database transaction: either the user is written with its access and membership, or
// nothing is. True when the user was created, false when users existed already.
// Failure: the database error, or Internal "company default has no system group Admin" (the
// permission seed must have run first).
Result<bool> ensure_admin_user(Pool& pool, std::string_view username, std::string_view password_hash);

// --- The start-up seed ------------------------------------------------------------------------

inline constexpr std::string_view kFailedDefaultCompany = "Failed to create default company";
inline constexpr std::string_view kFailedSystemCompany = "Failed to create system company";
inline constexpr std::string_view kFailedHashAdminPassword = "Failed to hash admin password";
inline constexpr std::string_view kFailedCreateAdminUser = "Failed to create admin user";

// A seed step that must stop the start: its fixed text (one of the four above) and the cause.
struct SeedFailure {
  std::string_view what;
  DomainError cause;

  // "{what}: {cause}", the line to write to the standard error stream.
  std::string message() const;
};

template <class T>
using SeedResult = std::expected<T, SeedFailure>;

// Companies "default" ("Mijn Administratie") and "system" ("System").
SeedResult<void> seed_companies(Pool& pool);

// The ten built-in bank CSV profiles: added when missing, and a stored built-in row rewritten to
// today's values, so that existing databases read the banks' current exports. A user profile
// stored under a built-in id (is_builtin 0) keeps its values. Stops at the first failing row; the rows before it stay.
Result<void> seed_bank_profiles(Pool& pool);

// The rows of DEFAULT_SETTINGS for company "default", added when missing (existing values and
// descriptions stay). Stops at the first failing row; the rows before it stay.
Result<void> seed_settings(Pool& pool);

// Restores the permission catalogue's namespaces and descriptions, and gives every company its
// five system groups. A group that is missing is created with its default permissions. A group
// that exists keeps its permissions as the administrators left them; it only receives the keys of
// its default set that are new to the catalogue (keys this database has not seen before), and
// each such addition is logged. All of it is one database transaction: a failure leaves
// everything as it was, and the next start tries again.
Result<void> seed_permissions(Pool& pool);

struct AdminSeedOptions {
  // ADMIN_PASSWORD as given (not trimmed); absent, empty or not valid UTF-8 counts as not set.
  std::optional<std::string> admin_password;
  // Single-user mode (MENDAVOR_SINGLE_USER on). Without a password the administrator gets a
  // random one that is never shown, stored in clear or logged.
  bool single_user = false;
  // The database URL, for the "Database initialized at {}" line.
  std::string database_url;
};

// The first administrator "admin", when a password is given or single-user mode is on and no user
// exists yet (the password is hashed only then). Logs "Database initialized at {url}", then the
// line saying how the administrator was created (only when it was), or the first-run set-up hint
// when neither a password nor single-user mode is given and no user exists.
// True when the administrator was created.
// Fatal: kFailedHashAdminPassword, kFailedCreateAdminUser.
SeedResult<bool> seed_first_admin(Pool& pool, const AdminSeedOptions& options);

// All five steps in order; the failures of the three middle steps are passed over.
SeedResult<void> run_seeds(Pool& pool, const AdminSeedOptions& options);

}  // namespace mendavor::storage
