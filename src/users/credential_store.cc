// The stored sessions and API keys.
#include "users/credential_store.h"

#include "crypto/digest.h"

namespace mendavor::users {

std::string session_digest(std::string_view session_id) { return crypto::sha256_hex(session_id); }

Result<std::optional<SessionRow>> find_session_row(storage::Pool& pool, std::string_view digest) {
  auto row = TRY(pool.fetch_optional(
      "SELECT s.user_id, s.expires_at, s.verified, u.active, u.username, u.display_name, u.locale "
      "FROM sessions s JOIN users u ON s.user_id = u.id WHERE s.id = ?1",
      {digest}));
  if (!row) return std::optional<SessionRow>();
  return std::optional<SessionRow>(SessionRow{
      .user_id = row->lenient_text("user_id"),
      .expires_at = row->lenient_text("expires_at"),
      .verified = row->lenient_int64("verified"),
      .active = row->lenient_int64("active"),
      .username = row->lenient_text("username"),
      .display_name = row->lenient_text("display_name"),
      .locale = row->lenient_text("locale"),
  });
}

Result<void> delete_session(storage::Pool& pool, std::string_view digest) {
  TRY(pool.execute("DELETE FROM sessions WHERE id = ?1", {digest}));
  return {};
}

Result<std::vector<KeyCandidate>> key_candidates(storage::Pool& pool, std::string_view prefix) {
  auto rows = TRY(pool.fetch_all(
      "SELECT ak.id, ak.key_hash, ak.key_prefix, ak.company_id, ak.user_id FROM api_keys ak "
      "JOIN users u ON ak.user_id = u.id WHERE ak.active = 1 AND u.active = 1 "
      "AND (ak.key_prefix = ?1 OR ak.key_prefix IS NULL)",
      {prefix}));
  std::vector<KeyCandidate> keys;
  keys.reserve(rows.size());
  for (const storage::Row& row : rows) {
    keys.push_back(KeyCandidate{
        .id = row.lenient_text("id"),
        .key_hash = row.lenient_text("key_hash"),
        .key_prefix = row.lenient_text("key_prefix"),
        .company_id = row.lenient_text("company_id"),
        .user_id = row.lenient_text("user_id"),
    });
  }
  return keys;
}

void fill_key_prefix(storage::Pool& pool, std::string_view key_id, std::string_view prefix) {
  (void)pool.execute("UPDATE api_keys SET key_prefix = ?1 WHERE id = ?2 AND key_prefix IS NULL", {prefix, key_id});
}

}  // namespace mendavor::users
