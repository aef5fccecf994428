// Sessions and API keys as the authentication gate and the session routes read them. Sessions are
// stored under the SHA-256 digest of the id handed to the client, so a copy of the database holds
// no usable session. Every statement binds its values. Thread-safe (each call borrows a pool
// connection for its own duration).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

// The first characters of an API key, stored beside its hash: the gate looks a key up by them.
inline constexpr std::size_t kApiKeyPrefixLength = 8;

// The `sessions.id` under which a session handed out as `session_id` is stored: the SHA-256
// digest in lower-case hex. The login stores new sessions under it; the gate looks them up by it.
std::string session_digest(std::string_view session_id);

// What the authentication gate decides of a session's or key's user in the same lookup as the
// row (the rules of access_rules.h), so that a request asks the database once.
struct GateAccess {
  bool installation_admin = false;
  // Of the company the lookup was given (for a key bound to a company: its own); false without one.
  bool reaches_company = false;
  // Whether a company of that id exists; false without one.
  bool company_exists = false;
};

// A stored session with what the gate and the session answers need of its user. Columns that do
// not read as their type are nullopt; the callers decide what that means.
struct SessionRow {
  std::optional<std::string> user_id;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> verified;
  std::optional<std::int64_t> active;  // of the user
  std::optional<std::string> username;
  std::optional<std::string> display_name;
  std::optional<std::string> locale;
  GateAccess access;  // filled by find_session_for_gate only
};

// The session stored under `digest` (session_digest), whatever its expiry, or nullopt.
// Failure: Storage.
Result<std::optional<SessionRow>> find_session_row(storage::Pool& pool, std::string_view digest);

// find_session_row with the gate's access of its user to `company` (none: only whether the user
// is an installation administrator), in one statement. Failure: Storage.
Result<std::optional<SessionRow>> find_session_for_gate(storage::Pool& pool, std::string_view digest,
                                                        std::optional<std::string_view> company);

struct LiveSessionUser {
  std::string user_id;
  std::string username;
};

// The user of the session stored under `digest` when it expires after `now` (the stored timestamp
// form) and its user is active; nullopt otherwise. The session need not be verified.
// Failure: Storage.
Result<std::optional<LiveSessionUser>> find_live_session_user(storage::Pool& pool, std::string_view digest,
                                                              std::string_view now);

// Ends the session stored under `digest`; an unknown one ends nothing. Failure: Storage.
Result<void> delete_session(storage::Pool& pool, std::string_view digest);

// An active key of an active user that the gate may try for a presented token.
struct KeyCandidate {
  std::optional<std::string> id;
  std::optional<std::string> key_hash;
  std::optional<std::string> key_prefix;  // nullopt for keys stored before the prefix existed
  std::optional<std::string> company_id;
  std::optional<std::string> user_id;
  // Of its user, to the key's own company, or for a key bound to none to the company the lookup
  // was given.
  GateAccess access;
};

// The active keys of active users stored with this prefix, and those stored without one, with
// the access of their users (`company`: for keys bound to none). Failure: Storage.
Result<std::vector<KeyCandidate>> key_candidates(storage::Pool& pool, std::string_view prefix,
                                                 std::optional<std::string_view> company = std::nullopt);

// The key `key_id` while it is active and its user is active, with its user's access (one lookup
// by the primary key): how the gate re-checks a key it verified before.
Result<std::optional<KeyCandidate>> find_active_key(storage::Pool& pool, std::string_view key_id,
                                                    std::optional<std::string_view> company = std::nullopt);

// A key that no longer admits anyone: revoked, or of a deactivated user.
struct InactiveKey {
  std::string id;
  std::optional<std::string> key_hash;
};

// The revoked keys and the keys of deactivated users stored with this prefix, and those stored
// without one: the gate tells a token of such a key from a wrong one, so that an integration that
// keeps sending its revoked key counts against that key, not against its address. Failure: Storage.
Result<std::vector<InactiveKey>> inactive_key_candidates(storage::Pool& pool, std::string_view prefix);

// Fills in the prefix of a key stored without one (a key that has one keeps it). Its failure is
// ignored: the key still checked out, the lookup only stays slower.
void fill_key_prefix(storage::Pool& pool, std::string_view key_id, std::string_view prefix);

}  // namespace mendavor::users
