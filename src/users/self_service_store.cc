// Statements of the self-service and invitation routes.



#include "users/self_service_store.h"

#include "users/credential_store.h"
#include "users/login_store.h"

namespace mendavor::users {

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

}  // namespace mendavor::users
