// The making of accounts and credentials.
#include "sign_in/administration.h"

#include "core/validation.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "storage/audit_log.h"
#include "users/credential_store.h"
#include "users/login_store.h"
#include "users/user_admin_store.h"

namespace mendavor::sign_in {
namespace {

constexpr std::size_t kMinSetupPasswordBytes = 6;
constexpr std::size_t kTemporaryPasswordLength = 12;

// 12 lower-case hexadecimal digits, all of them random: the digits of a version-4 UUID that lie
// before its version digit.
Result<std::string> new_temporary_password() {
  std::string digits = TRY(crypto::new_uuid_v4_simple());
  digits.resize(kTemporaryPasswordLength);
  return digits;
}

// Two random version-4 UUIDs joined by a hyphen: 73 characters, 122 random bits per half.
Result<std::string> new_api_key() {
  std::string key = TRY(crypto::new_uuid_v4());
  key += '-';
  key += TRY(crypto::new_uuid_v4());
  return key;
}

}  // namespace

Result<std::string> create_first_admin(storage::Pool& pool, std::string_view username_sent, std::string_view password,
                                       std::optional<std::string_view> display_name_sent) {
  if (TRY(users::count_users(pool)) > 0) return fail(DomainError::validation("error.auth.setup_already_done"));
  const std::string username(trim_white_space(username_sent));
  if (username.empty()) return fail(DomainError::validation("error.auth.username_required"));
  if (password.size() < kMinSetupPasswordBytes) return fail(DomainError::validation("error.auth.password_too_short"));
  const std::string user_id = TRY(crypto::new_uuid_v4());
  const std::string password_hash = TRY(crypto::hash_password(password));
  std::string display_name(display_name_sent ? trim_white_space(*display_name_sent) : std::string_view{});
  if (display_name.empty()) display_name = username;
  TRY(users::insert_first_admin(pool, {user_id, username, password_hash, display_name}));
  insert_audit_log(pool, "system", "setup_admin", "user", user_id, username);
  return username;
}

Result<std::string> create_account(storage::Pool& pool, NewAccount account) {
  if (account.groups.empty()) return fail(DomainError::validation("error.user.groups_required"));
  users::NewUser user{
      .id = TRY(crypto::new_uuid_v4()),
      .username = std::move(account.username),
      .password_hash = TRY(crypto::hash_password(account.password)),
      .display_name = std::move(account.display_name),
      .companies = account.companies ? std::move(*account.companies) : std::vector<std::string>{"default"},
      .groups = std::move(account.groups)};
  TRY(users::insert_user(pool, user));
  insert_audit_log(pool, "system", "create", "user", user.id, user.username);
  return user.id;
}

Result<std::string> reset_to_temporary_password(storage::Pool& pool, std::string_view user_id,
                                                std::string_view admin_id) {
  std::string password = TRY(new_temporary_password());
  TRY(users::replace_password(pool, user_id, TRY(crypto::hash_password(password))));
  insert_audit_log(pool, "system", "admin_reset_password", "user", user_id, "by admin " + std::string(admin_id));
  return password;
}

Result<IssuedApiKey> issue_api_key(storage::Pool& pool, std::string_view name, std::string_view user_id,
                                   std::string_view company_id) {
  std::string key = TRY(new_api_key());
  users::NewApiKey row{.id = TRY(crypto::new_uuid_v4()),
                       .name = std::string(name),
                       .key_hash = TRY(crypto::hash_password(key)),
                       .key_prefix = key.substr(0, users::kApiKeyPrefixLength),
                       .user_id = std::string(user_id),
                       .company_id = std::string(company_id)};
  TRY(users::insert_api_key(pool, row));
  insert_audit_log(pool, company_id, "create", "api_key", row.id, name);
  return IssuedApiKey{std::move(row.id), std::move(key)};
}

}  // namespace mendavor::sign_in
