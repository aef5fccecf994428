// The statements of two-factor authentication.
#include "users/totp_store.h"

namespace mendavor::users {

// Keeps the two-factor columns of `users` and the `verified` flag of `sessions`. Enrolment stores
// a sealed secret as pending, and confirming a code puts a secret in force together with the step
// of that code. A login first fetches the session joined with its user, then completes in one
// transaction. The confirming and login updates carry their conditions in the WHERE clause, so the
// count of changed rows, not an earlier read, tells the caller whether its request won.
Result<TotpSecrets> load_totp_secrets(storage::Pool& pool, std::string_view user_id) {
  storage::Row row = TRY(
      pool.fetch_one("SELECT totp_secret, totp_pending_secret, totp_last_step FROM users WHERE id = ?1", {user_id}));
  return TotpSecrets{
      .in_force = row.lenient_text("totp_secret"),
      .pending = row.lenient_text("totp_pending_secret"),
      .last_step = row.lenient_int64("totp_last_step"),
  };
}

Result<void> store_pending_totp_secret(storage::Pool& pool, std::string_view user_id, std::string_view sealed) {
  TRY(pool.execute("UPDATE users SET totp_pending_secret = ?2 WHERE id = ?1", {user_id, sealed}));
  return {};
}

Result<bool> confirm_totp_secret(storage::Pool& pool, std::string_view user_id, std::string_view sealed,
                                 std::int64_t step, std::string_view checked, bool from_pending) {
  // A pending secret has no accepted step of its own, so that branch compares only the secret and
  // overwrites the stored step. For the secret in force the step must grow: with 100 stored, a
  // code of step 100 matches no row, while 101 does.
  auto changed = TRY(pool.execute(
      from_pending ? "UPDATE users SET totp_secret = ?2, totp_pending_secret = NULL, totp_enabled = 1, "
                     "totp_last_step = ?3 WHERE id = ?1 AND totp_pending_secret = ?4"
                   : "UPDATE users SET totp_secret = ?2, totp_enabled = 1, totp_last_step = ?3 WHERE id = ?1 "
                     "AND totp_secret = ?4 AND (totp_last_step IS NULL OR totp_last_step < ?3)",
      {user_id, sealed, step, checked}));
  return changed != 0;
}

Result<std::optional<TotpLoginSession>> find_totp_login_session(storage::Pool& pool, std::string_view digest) {
  auto row = TRY(pool.fetch_optional(
      "SELECT s.user_id, s.expires_at, s.verified, u.username, u.display_name, u.active, u.locked_until, "
      "u.totp_secret, u.totp_last_step FROM sessions s JOIN users u ON s.user_id = u.id WHERE s.id = ?1",
      {digest}));
  if (!row) return std::optional<TotpLoginSession>();
  // Only the user id is read strictly; the other columns stay optional, so the caller decides what
  // a missing value means.
  return std::optional<TotpLoginSession>(TotpLoginSession{
      .user_id = TRY(row->text("user_id")),
      .expires_at = row->lenient_text("expires_at"),
      .verified = row->lenient_int64("verified"),
      .username = row->lenient_text("username"),
      .display_name = row->lenient_text("display_name"),
      .active = row->lenient_int64("active"),
      .locked_until = row->lenient_text("locked_until"),
      .totp_secret = row->lenient_text("totp_secret"),
      .totp_last_step = row->lenient_int64("totp_last_step"),
  });
}

Result<TotpLoginOutcome> complete_totp_login(storage::Pool& pool, std::string_view user_id, std::string_view digest,
                                             std::int64_t step, std::string_view sealed, std::string_view checked) {
  // The step, the end of the failure count and the session's verification land together.
  auto tx = TRY(pool.begin_immediate());
  auto used = TRY(tx.execute(
      "UPDATE users SET totp_last_step = ?2, totp_secret = ?3, failed_login_attempts = 0, locked_until = NULL "
      "WHERE id = ?1 AND totp_secret = ?4 AND (totp_last_step IS NULL OR totp_last_step < ?2)",
      {user_id, step, sealed, checked}));
  if (used == 0) return TotpLoginOutcome::CodeUsed;
  auto verified = TRY(tx.execute("UPDATE sessions SET verified = 1 WHERE id = ?1 AND verified = 0", {digest}));
  // Leaving without the commit also undoes the update of `users` above, so the step is not spent
  // by a login that verified nothing.
  if (verified == 0) return TotpLoginOutcome::AlreadyVerified;
  TRY(tx.commit());
  return TotpLoginOutcome::Verified;
}

Result<void> disable_totp(storage::Pool& pool, std::string_view user_id) {
  TRY(pool.execute(
      "UPDATE users SET totp_enabled = 0, totp_secret = NULL, totp_pending_secret = NULL, totp_last_step = NULL "
      "WHERE id = ?1",
      {user_id}));
  return {};
}

}  // namespace mendavor::users
