// The statements of single sign-on.
#include "users/oauth_provider_store.h"

#include <fmt/format.h>

#include "storage/audit_log.h"
#include "storage/row_decoders.h"
#include "users/login_store.h"

namespace mendavor::users {
namespace {

Result<ProviderRow> read_row(const storage::Row& row) {
  ProviderRow out;
  out.id = TRY(row.text("id"));
  out.name = TRY(row.text("name"));
  out.enabled = TRY(row.int64("enabled")) != 0;
  out.issuer_url = TRY(row.text("issuer_url"));
  out.client_id = TRY(row.text("client_id"));
  out.client_secret = TRY(row.text("client_secret"));
  out.scopes = TRY(row.text("scopes"));
  out.auto_create_users = TRY(row.int64("auto_create_users")) != 0;
  out.default_role = TRY(row.text("default_role"));
  return out;
}

}  // namespace

Result<std::vector<ProviderListItem>> list_providers(storage::Pool& pool) {
  auto rows =
      TRY(pool.fetch_all("SELECT id, name, enabled, issuer_url, client_id, scopes, auto_create_users, default_role "
                         "FROM oauth_providers ORDER BY name"));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<ProviderListItem> {
    return ProviderListItem{
        .id = TRY(row.text("id")),
        .name = TRY(row.text("name")),
        .enabled = TRY(row.int64("enabled")) != 0,
        .issuer_url = TRY(row.text("issuer_url")),
        .client_id = TRY(row.text("client_id")),
        .scopes = TRY(row.text("scopes")),
        .auto_create_users = TRY(row.int64("auto_create_users")) != 0,
        .default_role = TRY(row.text("default_role")),
    };
  });
}

Result<std::optional<ProviderRow>> find_enabled_provider(storage::Pool& pool, std::string_view id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT id, name, enabled, issuer_url, client_id, client_secret, scopes, auto_create_users, default_role "
      "FROM oauth_providers WHERE id = ?1 AND enabled = 1",
      {id}));
  if (!row) return std::nullopt;
  return TRY(read_row(*row));
}

Result<std::optional<std::string>> stored_client_secret(storage::Pool& pool, std::string_view id,
                                                        std::string_view issuer_url) {
  auto row = TRY(pool.fetch_optional("SELECT client_secret FROM oauth_providers WHERE id = ?1 AND issuer_url = ?2",
                                     {id, issuer_url}));
  if (!row) return std::nullopt;
  return TRY(row->text("client_secret"));
}

Result<void> save_provider(storage::Pool& pool, const ProviderRow& row) {
  TRY(pool.execute(
      "INSERT OR REPLACE INTO oauth_providers (id, name, enabled, issuer_url, client_id, client_secret, scopes, "
      "auto_create_users, default_role) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
      {row.id, row.name, row.enabled, row.issuer_url, row.client_id, row.client_secret, row.scopes,
       row.auto_create_users, row.default_role}));
  return {};
}

Result<bool> delete_provider(storage::Pool& pool, std::string_view id) {
  return TRY(pool.execute("DELETE FROM oauth_providers WHERE id = ?1", {id})) > 0;
}

Result<std::optional<std::string>> linked_user_id(storage::Pool& pool, std::string_view provider_id,
                                                  std::string_view subject) {
  auto row = TRY(pool.fetch_optional("SELECT user_id FROM oauth_user_links WHERE provider_id = ?1 AND subject = ?2",
                                     {provider_id, subject}));
  if (!row) return std::nullopt;
  return TRY(row->text("user_id"));
}

Result<void> create_linked_user(storage::Pool& pool, const NewLinkedUser& user) {
  const bool role_column = users_have_role_column(pool);
  auto tx = TRY(pool.begin_immediate());
  if (role_column) {
    TRY(tx.execute("INSERT INTO users (id, username, password_hash, display_name, role) VALUES (?1, ?2, ?3, ?4, ?5)",
                   {user.user_id, user.username, user.password_hash, user.display_name, user.role}));
  } else {
    TRY(tx.execute("INSERT INTO users (id, username, password_hash, display_name) VALUES (?1, ?2, ?3, ?4)",
                   {user.user_id, user.username, user.password_hash, user.display_name}));
  }
  TRY(tx.execute("INSERT INTO oauth_user_links (provider_id, subject, user_id, email) VALUES (?1, ?2, ?3, ?4)",
                 {user.provider_id, user.subject, user.user_id, user.email}));
  insert_audit_log(tx, "system", "oauth_create", "user", user.user_id,
                   fmt::format("Auto-created via {}: {}", user.provider_id, user.display_name));
  return tx.commit();
}

}  // namespace mendavor::users
