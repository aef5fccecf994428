// The rows behind the self-service and invitation routes: the own password and locale, reset
// codes (stored under their SHA-256 digest only) and client invitations (stored under the digest
// of their token, which the accepting routes look up). Every statement binds its values; each
// change that writes more than one row runs in one BEGIN IMMEDIATE transaction, so it is written
// whole or not at all. Thread-safe (each call borrows pool connections for its own duration).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

// ---- own account

// The stored password hash of the user. Failure: Storage (no row included).
Result<std::string> stored_password_hash(storage::Pool& pool, std::string_view user_id);

// The user of a stored session row (by the session's digest), whatever its expiry: the locale
// route relies on the gate having checked the session of the same request. Failure: Storage.
Result<std::optional<std::string>> session_row_user(storage::Pool& pool, std::string_view session_id);

// Stores the user's locale (an unknown id changes nothing). Failure: Storage.
Result<void> store_locale(storage::Pool& pool, std::string_view user_id, std::string_view locale);

// ---- reset codes

struct ResetAccount {
  std::string id;
  std::string username;
};

// The first active account whose address, folded by the database's ASCII LOWER, equals
// `normalised_email`. Failure: Storage.
Result<std::optional<ResetAccount>> find_reset_account(storage::Pool& pool, std::string_view normalised_email);

// Marks every open code of the account used and stores the new one (its digest), in one
// transaction. Failure: Storage, nothing changed.
Result<void> store_reset_code(storage::Pool& pool, std::string_view user_id, std::string_view code_digest,
                              std::string_view expires_at);

struct ResetCodeRow {
  std::string user_id;
  std::string expires_at;
  bool used = false;
};

// The row of the code's digest. Failure: Storage.
Result<std::optional<ResetCodeRow>> find_reset_code(storage::Pool& pool, std::string_view code_digest);

// The reset, in one transaction: the code is marked used only while it is still open (another
// reset with the same code gives AuthFailed "error.auth.reset_code_used"), then the account's
// password hash is replaced and every session of the account ends. Failure: AuthFailed (above),
// Storage; nothing changed in either case.
Result<void> complete_reset(storage::Pool& pool, std::string_view code_digest, std::string_view user_id,
                            std::string_view new_hash);

// ---- client invitations

// Whether `group_id` names a group of `company_id`. Failure: Storage.
Result<bool> company_has_group(storage::Pool& pool, std::string_view company_id, std::string_view group_id);

// The id of the company's system group `Klant`. Failure: Storage.
Result<std::optional<std::string>> klant_group_id(storage::Pool& pool, std::string_view company_id);

struct NewInvite {
  std::string token_digest;
  std::string company_id;
  std::string email;
  std::string display_name;
  std::string group_ids_json;
  std::string invited_by;
  std::string expires_at;
};

// Stores the invitation. Failure: Storage (a company that does not exist included).
Result<void> insert_invite(storage::Pool& pool, const NewInvite& invite);

}  // namespace mendavor::users
