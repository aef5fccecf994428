// The login module's statements.
#include "users/login_store.h"

#include <charconv>

#include "core/clock.h"
#include "core/log.h"
#include "crypto/random.h"
#include "storage/settings.h"
#include "users/credential_store.h"
#include "users/user_lookup.h"

namespace mendavor::users {
namespace {

// The target of the login's own log lines, so that an account's failures and its lock read
// together under one filter.
constexpr std::string_view kLogTarget = "mendavor_api::routes::auth";

constexpr std::string_view kUserColumns =
    "SELECT id, username, password_hash, display_name, active, locked_until, totp_enabled, locale FROM users ";

// Beyond this many hours (over a century either way) a lifetime is taken as a mistake in the
// setting, and the instant would soon leave the range of the clock's time points.
constexpr std::int64_t kMaxSessionHours = 1'000'000;
constexpr std::int64_t kDefaultSessionHours = 24;

Result<std::optional<LoginUser>> find_user(storage::Pool& pool, std::string_view where, std::string_view value) {
  auto row = TRY(pool.fetch_optional(std::string(kUserColumns) + std::string(where), {value}));
  if (!row) return std::optional<LoginUser>{};
  LoginUser user;
  user.id = TRY(row->text("id"));
  user.username = TRY(row->text("username"));
  user.password_hash = row->lenient_text("password_hash").value_or("");
  user.display_name = row->lenient_text("display_name").value_or("");
  user.active = row->lenient_int64("active").value_or(0) != 0;
  user.locked_until = row->lenient_text("locked_until");
  user.totp_enabled = row->lenient_int64("totp_enabled").value_or(0) != 0;
  user.locale = row->lenient_text("locale").value_or(std::string(kDefaultLocale));
  return std::optional<LoginUser>(std::move(user));
}

// A signed 64-bit whole number: an optional sign and decimal digits, nothing else.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<std::optional<LoginUser>> find_user_by_name(storage::Pool& pool, std::string_view username) {
  return find_user(pool, "WHERE username = ?1", username);
}

Result<std::optional<LoginUser>> find_user_by_id(storage::Pool& pool, std::string_view user_id) {
  return find_user(pool, "WHERE id = ?1", user_id);
}

Result<std::optional<LoginUser>> find_first_active_admin(storage::Pool& pool) {
  auto row = TRY(pool.fetch_optional(
      "SELECT u.id, u.username, u.display_name, u.locale, u.totp_enabled FROM users u WHERE u.active = 1 "
      "AND EXISTS (SELECT 1 FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
      "AND g.id = ug.group_id WHERE ug.user_id = u.id AND g.name = 'Admin') "
      "ORDER BY u.created_at ASC LIMIT 1"));
  if (!row) return std::optional<LoginUser>{};
  LoginUser user;
  user.id = TRY(row->text("id"));
  user.username = TRY(row->text("username"));
  user.display_name = row->lenient_text("display_name").value_or("");
  user.totp_enabled = row->lenient_int64("totp_enabled").value_or(0) != 0;
  user.locale = row->lenient_text("locale").value_or(std::string(kDefaultLocale));
  return std::optional<LoginUser>(std::move(user));
}

bool is_locked(const std::optional<std::string>& locked_until, std::string_view now) {
  return locked_until && !locked_until->empty() && *locked_until > now;
}

Result<FailureCount> record_failure(storage::Pool& pool, std::string_view user_id, std::string_view username) {
  const std::string lock_until = clock::to_rfc3339(clock::now() + kLockLength);
  // Read-modify-write in one statement, so failures that run at the same time all count.
  auto row =
      TRY(pool.fetch_optional("UPDATE users SET failed_login_attempts = failed_login_attempts + 1, "
                              "locked_until = CASE WHEN failed_login_attempts + 1 >= ?2 THEN ?3 ELSE locked_until END "
                              "WHERE id = ?1 RETURNING failed_login_attempts",
                              {user_id, kFailuresToLock, lock_until}));
  FailureCount counted;
  if (!row) return counted;  // the user vanished meanwhile: nothing left to lock
  counted.count = row->lenient_int64("failed_login_attempts").value_or(0);
  if (counted.count >= kFailuresToLock) {
    counted.locked_until = lock_until;
    log::at(log::Level::warn, kLogTarget, "Account {} locked until {} after {} failures", username, lock_until,
            counted.count);
  }
  return counted;
}

void clear_failures(storage::Pool& pool, std::string_view user_id) {
  (void)pool.execute("UPDATE users SET failed_login_attempts = 0, locked_until = NULL WHERE id = ?1", {user_id});
}

std::string session_expiry(storage::Pool& pool) {
  std::string text = storage::get_setting(pool, "default", "session_duration_hours", "24");
  std::int64_t hours = parse_i64(text).value_or(kDefaultSessionHours);
  // A stored zero or negative lifetime would end every new session at its start: nobody could
  // log in again, not even to mend the setting.
  if (hours > kMaxSessionHours || hours < 1) hours = kDefaultSessionHours;
  return clock::to_rfc3339(clock::now() + std::chrono::hours(hours));
}

Result<void> insert_session(storage::Pool& pool, std::string_view session_id, std::string_view user_id,
                            std::string_view expires_at, bool verified) {
  TRY(pool.execute("INSERT INTO sessions (id, user_id, expires_at, verified) VALUES (?1, ?2, ?3, ?4)",
                   {session_digest(session_id), user_id, expires_at, verified}));
  return {};
}

Result<std::string> open_session(storage::Pool& pool, std::string_view user_id, bool verified) {
  std::string session_id = TRY(crypto::new_uuid_v4());
  TRY(insert_session(pool, session_id, user_id, session_expiry(pool), verified));
  return session_id;
}

Result<void> replace_password(storage::DbTransaction& tx, std::string_view user_id, std::string_view hash,
                              std::string_view kept_session) {
  TRY(users::require_user(tx, user_id));
  TRY(tx.execute("UPDATE users SET password_hash = ?2 WHERE id = ?1", {user_id, hash}));
  TRY(tx.execute("DELETE FROM sessions WHERE user_id = ?1 AND id <> ?2", {user_id, kept_session}));
  TRY(tx.execute("UPDATE password_reset_tokens SET used = 1 WHERE user_id = ?1 AND used = 0", {user_id}));
  return {};
}

Result<void> replace_password(storage::Pool& pool, std::string_view user_id, std::string_view hash,
                              std::string_view kept_session) {
  auto tx = TRY(pool.begin_immediate());
  TRY(replace_password(tx, user_id, hash, kept_session));
  return tx.commit();
}

Result<std::vector<std::string>> user_company_ids(storage::Pool& pool, std::string_view user_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT uc.company_id FROM user_companies uc WHERE uc.user_id = ?1 AND NOT EXISTS (SELECT 1 FROM companies c "
      "WHERE c.id = uc.company_id AND c.unfinished IS NOT NULL)",
      {user_id}));
  std::vector<std::string> ids;
  for (const storage::Row& row : rows) {
    if (auto id = row.lenient_text("company_id")) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<std::string> user_group_names(storage::Pool& pool, std::string_view user_id) {
  std::vector<std::string> names;
  auto rows = pool.fetch_all(
      "SELECT DISTINCT g.name FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
      "AND g.id = ug.group_id WHERE ug.user_id = ?1 ORDER BY g.name",
      {user_id});
  if (!rows) return names;
  for (const storage::Row& row : *rows) {
    if (auto name = row.lenient_text("name")) names.push_back(std::move(*name));
  }
  return names;
}

bool users_have_role_column(storage::Pool& pool) {
  auto count = pool.fetch_int("SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'role'");
  return count && *count > 0;
}

}  // namespace mendavor::users
