// The stored sessions and API keys.
#include "users/credential_store.h"

#include "crypto/digest.h"
#include "storage/row_decoders.h"
#include "users/access_rules.h"

namespace mendavor::users {

std::string session_digest(std::string_view session_id) {
  return crypto::sha256_hex(session_id);
}

namespace {

constexpr std::string_view kSessionColumns =
    "SELECT s.user_id, s.expires_at, s.verified, u.active, u.username, u.display_name, u.locale";
constexpr std::string_view kSessionOfDigest = " FROM sessions s JOIN users u ON s.user_id = u.id WHERE s.id = ?1";

SessionRow decode_session(const storage::Row& row) {
  return SessionRow{
      .user_id = row.lenient_text("user_id"),
      .expires_at = row.lenient_text("expires_at"),
      .verified = row.lenient_int64("verified"),
      .active = row.lenient_int64("active"),
      .username = row.lenient_text("username"),
      .display_name = row.lenient_text("display_name"),
      .locale = row.lenient_text("locale"),
  };
}

// The gate's rules as the columns `installation_admin` and `company_member`, and whether the
// company exists (one primary-key probe), so that the request's check of it asks nothing more.
std::string access_columns(std::string_view user, std::string_view company) {
  return ", " + installation_admin_sql(user) + " AS installation_admin, " + company_member_sql(user, company) +
         " AS company_member, EXISTS (SELECT 1 FROM companies WHERE id = " + std::string(company) +
         " AND unfinished IS NULL) AS company_exists";
}

GateAccess decode_access(const storage::Row& row) {
  const bool admin = row.lenient_int64("installation_admin").value_or(0) != 0;
  return GateAccess{
      .installation_admin = admin,
      .reaches_company = admin || row.lenient_int64("company_member").value_or(0) != 0,
      .company_exists = row.lenient_int64("company_exists").value_or(0) != 0,
  };
}

// The key's user reaches the key's own company, or for a key bound to none the company given as ?2.
const std::string& active_keys() {
  static const std::string kQuery = "SELECT ak.id, ak.key_hash, ak.key_prefix, ak.company_id, ak.user_id" +
                                    access_columns("ak.user_id", "COALESCE(NULLIF(ak.company_id, ''), ?2)") +
                                    " FROM api_keys ak JOIN users u ON ak.user_id = u.id "
                                    "WHERE ak.active = 1 AND u.active = 1 ";
  return kQuery;
}

Result<KeyCandidate> decode_key(const storage::Row& row) {
  return KeyCandidate{
      .id = row.lenient_text("id"),
      .key_hash = row.lenient_text("key_hash"),
      .key_prefix = row.lenient_text("key_prefix"),
      .company_id = row.lenient_text("company_id"),
      .user_id = row.lenient_text("user_id"),
      .access = decode_access(row),
  };
}

}  // namespace

Result<std::optional<SessionRow>> find_session_row(storage::Pool& pool, std::string_view digest) {
  static const std::string kQuery = std::string(kSessionColumns) + std::string(kSessionOfDigest);
  auto row = TRY(pool.fetch_optional(kQuery, {digest}));
  if (!row) return std::optional<SessionRow>();
  return std::optional<SessionRow>(decode_session(*row));
}

Result<std::optional<SessionRow>> find_session_for_gate(storage::Pool& pool, std::string_view digest,
                                                        std::optional<std::string_view> company) {
  static const std::string kQuery =
      std::string(kSessionColumns) + access_columns("s.user_id", "?2") + std::string(kSessionOfDigest);
  auto row = TRY(pool.fetch_optional(kQuery, {digest, company}));
  if (!row) return std::optional<SessionRow>();
  SessionRow session = decode_session(*row);
  session.access = decode_access(*row);
  return std::optional<SessionRow>(std::move(session));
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

Result<std::vector<KeyCandidate>> key_candidates(storage::Pool& pool, std::string_view prefix,
                                                 std::optional<std::string_view> company) {
  static const std::string kQuery = active_keys() + "AND (ak.key_prefix = ?1 OR ak.key_prefix IS NULL)";
  auto rows = TRY(pool.fetch_all(kQuery, {prefix, company}));
  return storage::decode_rows(rows, decode_key);
}

Result<std::optional<KeyCandidate>> find_active_key(storage::Pool& pool, std::string_view key_id,
                                                    std::optional<std::string_view> company) {
  static const std::string kQuery = active_keys() + "AND ak.id = ?1";
  auto row = TRY(pool.fetch_optional(kQuery, {key_id, company}));
  if (!row) return std::optional<KeyCandidate>();
  return std::optional<KeyCandidate>(TRY(decode_key(*row)));
}

Result<std::vector<InactiveKey>> inactive_key_candidates(storage::Pool& pool, std::string_view prefix) {
  auto rows =
      TRY(pool.fetch_all("SELECT ak.id, ak.key_hash FROM api_keys ak JOIN users u ON ak.user_id = u.id "
                         "WHERE (ak.active = 0 OR u.active = 0) AND (ak.key_prefix = ?1 OR ak.key_prefix IS NULL)",
                         {prefix}));
  std::vector<InactiveKey> keys;
  keys.reserve(rows.size());
  for (const storage::Row& row : rows) {
    if (auto id = row.lenient_text("id")) keys.push_back({std::move(*id), row.lenient_text("key_hash")});
  }
  return keys;
}

void fill_key_prefix(storage::Pool& pool, std::string_view key_id, std::string_view prefix) {
  (void)pool.execute("UPDATE api_keys SET key_prefix = ?1 WHERE id = ?2 AND key_prefix IS NULL", {prefix, key_id});
}

}  // namespace mendavor::users
