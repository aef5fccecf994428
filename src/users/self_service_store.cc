// Statements of the self-service and invitation routes.
#include "users/self_service_store.h"

#include "core/clock.h"
#include "crypto/digest.h"
#include "json/record.h"
#include "users/credential_store.h"
#include "users/login_store.h"

namespace mendavor::users {
namespace {

// The 36-character lower-case hyphenated UUID form of the tokens that are handed out.
bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The stored row of `token` from `select` (whose ?1 is the stored token), or nullopt; on the pool
// or inside a transaction.
template <class Db>
Result<std::optional<storage::Row>> find_invite(Db& db, std::string_view select, std::string_view token) {
  auto row = TRY(db.fetch_optional(select, {crypto::sha256_hex(token)}));
  if (!row && is_uuid_text(token)) row = TRY(db.fetch_optional(select, {token}));
  return row;
}

// The open-invitation tests, in order: unknown, used (also when expired), expired.
Result<void> check_open(const std::optional<storage::Row>& row) {
  if (!row) return fail(DomainError::validation("error.invite.unknown_token"));
  if (row->lenient_text("used_at")) return fail(DomainError::validation("error.invite.already_used"));
  if (row->lenient_text("expires_at").value_or("") < clock::now_rfc3339()) {
    return fail(DomainError::validation("error.invite.expired"));
  }
  return {};
}

// The group ids of the stored JSON array of texts; anything else gives none.
std::vector<std::string> group_ids_of(std::string_view text) {
  std::vector<std::string> ids;
  json::Error error;
  if (!json::read_whole(text, ids, error)) return {};
  return ids;
}

constexpr std::string_view kSelectInvite =
    "SELECT token, company_id, email, display_name, group_ids_json, expires_at, used_at FROM user_invites "
    "WHERE token = ?1";

}  // namespace

Result<std::string> stored_password_hash(storage::Pool& pool, std::string_view user_id) {
  auto row = TRY(pool.fetch_one("SELECT password_hash FROM users WHERE id = ?1", {user_id}));
  return row.text("password_hash");
}

Result<std::optional<std::string>> session_row_user(storage::Pool& pool, std::string_view session_id) {
  auto row = TRY(pool.fetch_optional("SELECT user_id FROM sessions WHERE id = ?1", {session_digest(session_id)}));
  if (!row) return std::optional<std::string>();
  return std::optional<std::string>(TRY(row->text("user_id")));
}

Result<void> store_locale(storage::Pool& pool, std::string_view user_id, std::string_view locale) {
  TRY(pool.execute("UPDATE users SET locale = ?1 WHERE id = ?2", {locale, user_id}));
  return {};
}

Result<std::optional<ResetAccount>> find_reset_account(storage::Pool& pool, std::string_view normalised_email) {
  auto row = TRY(pool.fetch_optional("SELECT id, username FROM users WHERE LOWER(email) = ?1 AND active = 1 LIMIT 1",
                                     {normalised_email}));
  if (!row) return std::optional<ResetAccount>();
  return std::optional<ResetAccount>(ResetAccount{TRY(row->text("id")), TRY(row->text("username"))});
}

Result<void> store_reset_code(storage::Pool& pool, std::string_view user_id, std::string_view code_digest,
                              std::string_view expires_at) {
  auto tx = TRY(pool.begin_immediate());
  TRY(tx.execute("UPDATE password_reset_tokens SET used = 1 WHERE user_id = ?1 AND used = 0", {user_id}));
  TRY(tx.execute("INSERT INTO password_reset_tokens (token, user_id, expires_at) VALUES (?1, ?2, ?3)",
                 {code_digest, user_id, expires_at}));
  return tx.commit();
}

Result<std::optional<ResetCodeRow>> find_reset_code(storage::Pool& pool, std::string_view code_digest) {
  auto row = TRY(pool.fetch_optional(
      "SELECT token, user_id, expires_at, used FROM password_reset_tokens WHERE token = ?1", {code_digest}));
  if (!row) return std::optional<ResetCodeRow>();
  return std::optional<ResetCodeRow>(ResetCodeRow{TRY(row->text("user_id")), TRY(row->text("expires_at")),
                                                  row->lenient_int64("used") != std::optional<std::int64_t>(0)});
}

Result<void> complete_reset(storage::Pool& pool, std::string_view code_digest, std::string_view user_id,
                            std::string_view new_hash) {
  auto tx = TRY(pool.begin_immediate());
  // Marking the code first, under the write lock, lets one reset per code through.
  if (TRY(tx.execute("UPDATE password_reset_tokens SET used = 1 WHERE token = ?1 AND used = 0", {code_digest})) != 1) {
    return fail(DomainError::auth_failed("error.auth.reset_code_used"));
  }
  TRY(replace_password(tx, user_id, new_hash));
  return tx.commit();
}

Result<bool> company_has_group(storage::Pool& pool, std::string_view company_id, std::string_view group_id) {
  auto row = TRY(pool.fetch_optional("SELECT 1 FROM groups WHERE company_id = ?1 AND id = ?2", {company_id, group_id}));
  return row.has_value();
}

Result<std::optional<std::string>> klant_group_id(storage::Pool& pool, std::string_view company_id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT id FROM groups WHERE company_id = ?1 AND name = 'Klant' AND is_system = 1 LIMIT 1", {company_id}));
  if (!row) return std::optional<std::string>();
  return std::optional<std::string>(TRY(row->text("id")));
}

Result<void> insert_invite(storage::Pool& pool, const NewInvite& invite) {
  TRY(pool.execute(
      "INSERT INTO user_invites (token, company_id, email, display_name, group_ids_json, invited_by, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {invite.token_digest, invite.company_id, invite.email, invite.display_name, invite.group_ids_json,
       invite.invited_by, invite.expires_at}));
  return {};
}

Result<InviteInfo> find_open_invite(storage::Pool& pool, std::string_view token) {
  auto row = TRY(find_invite(pool,
                             "SELECT i.email, i.display_name, i.expires_at, i.used_at, c.name AS company_name "
                             "FROM user_invites i LEFT JOIN companies c ON c.id = i.company_id WHERE i.token = ?1",
                             token));
  TRY(check_open(row));
  return InviteInfo{
      .email = row->lenient_text("email").value_or(""),
      .display_name = row->lenient_text("display_name").value_or(""),
      .company_name = row->lenient_text("company_name").value_or(""),
      .expires_at = row->lenient_text("expires_at").value_or(""),
  };
}

Result<AcceptedInvite> accept_invite(storage::Pool& pool, std::string_view token, std::string_view user_id,
                                     std::string_view password_hash) {
  const bool role_column = users_have_role_column(pool);
  auto tx = TRY(pool.begin_immediate());
  // Read again under the lock: another acceptance may have finished meanwhile.
  auto found = TRY(find_invite(tx, kSelectInvite, token));
  TRY(check_open(found));
  const storage::Row& invite = *found;
  const std::string stored_token = TRY(invite.text("token"));
  AcceptedInvite accepted{.company_id = TRY(invite.text("company_id")), .email = TRY(invite.text("email"))};
  const std::string display_name = invite.lenient_text("display_name").value_or("");

  if (TRY(tx.fetch_optional(kUsernameTakenSql, {accepted.email}))) {
    return fail(DomainError::validation("error.invite.user_exists"));
  }
  TRY(tx.execute(role_column ? "INSERT INTO users (id, username, password_hash, display_name, email, role) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, 'Boekhouder')"
                             : "INSERT INTO users (id, username, password_hash, display_name, email) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                 {user_id, accepted.email, password_hash, display_name, accepted.email}));
  TRY(tx.execute("INSERT OR IGNORE INTO user_companies (user_id, company_id) VALUES (?1, ?2)",
                 {user_id, accepted.company_id}));
  for (const std::string& group_id : group_ids_of(invite.lenient_text("group_ids_json").value_or(""))) {
    // A group id naming no group of this company grants nothing.
    TRY(
        tx.execute("INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) "
                   "SELECT ?1, ?2, id FROM groups WHERE company_id = ?1 AND id = ?3",
                   {accepted.company_id, user_id, group_id}));
  }
  TRY(tx.execute("UPDATE user_invites SET used_at = ?1 WHERE token = ?2", {clock::now_rfc3339(), stored_token}));
  TRY(tx.commit());
  return accepted;
}

}  // namespace mendavor::users
