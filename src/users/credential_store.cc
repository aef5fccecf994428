// The stored sessions and API keys.
#include "users/credential_store.h"

#include "crypto/digest.h"
#include "storage/row_decoders.h"

namespace mendavor::users {

std::string session_digest(std::string_view session_id) {
  return crypto::sha256_hex(session_id);
}

Result<std::optional<SessionRow>> find_session_row(storage::Pool& pool, std::string_view digest) {
  auto row = TRY(
      pool.fetch_optional("SELECT s.user_id, s.expires_at, s.verified, u.active, u.username, u.display_name, u.locale "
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

Result<std::optional<LiveSessionUser>> find_live_session_user(storage::Pool& pool, std::string_view digest,
                                                              std::string_view now) {
  auto row =
      TRY(pool.fetch_optional("SELECT s.user_id, u.username FROM sessions s JOIN users u ON s.user_id = u.id "
                              "WHERE s.id = ?1 AND s.expires_at > ?2 AND u.active = 1",
                              {digest, now}));
  if (!row) return std::optional<LiveSessionUser>();
  return std::optional<LiveSessionUser>(LiveSessionUser{TRY(row->text("user_id")), TRY(row->text("username"))});
}

Result<void> delete_session(storage::Pool& pool, std::string_view digest) {
  TRY(pool.execute("DELETE FROM sessions WHERE id = ?1", {digest}));
  return {};
}

namespace {

constexpr std::string_view kActiveKeys =
    "SELECT ak.id, ak.key_hash, ak.key_prefix, ak.company_id, ak.user_id FROM api_keys ak "
    "JOIN users u ON ak.user_id = u.id WHERE ak.active = 1 AND u.active = 1 ";

Result<KeyCandidate> decode_key(const storage::Row& row) {
  return KeyCandidate{
      .id = row.lenient_text("id"),
      .key_hash = row.lenient_text("key_hash"),
      .key_prefix = row.lenient_text("key_prefix"),
      .company_id = row.lenient_text("company_id"),
      .user_id = row.lenient_text("user_id"),
  };
}

}  // namespace

Result<std::vector<KeyCandidate>> key_candidates(storage::Pool& pool, std::string_view prefix) {
  auto rows =
      TRY(pool.fetch_all(std::string(kActiveKeys) + "AND (ak.key_prefix = ?1 OR ak.key_prefix IS NULL)", {prefix}));
  return storage::decode_rows(rows, decode_key);
}

Result<std::optional<KeyCandidate>> find_active_key(storage::Pool& pool, std::string_view key_id) {
  auto row = TRY(pool.fetch_optional(std::string(kActiveKeys) + "AND ak.id = ?1", {key_id}));
  if (!row) return std::optional<KeyCandidate>();
  return std::optional<KeyCandidate>(TRY(decode_key(*row)));
}

void fill_key_prefix(storage::Pool& pool, std::string_view key_id, std::string_view prefix) {
  (void)pool.execute("UPDATE api_keys SET key_prefix = ?1 WHERE id = ?2 AND key_prefix IS NULL", {prefix, key_id});
}

}  // namespace mendavor::users
