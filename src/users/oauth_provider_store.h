// The rows of single sign-on: identity providers (installation-wide, no company) and the links of
// provider subjects to local users. Every statement binds its values. Client secrets are kept
// sealed; the functions here take and give the stored (sealed) form, never the plain secret.
// Thread-safe (each call borrows pool connections for its own duration).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::users {

inline constexpr std::string_view kDefaultScopes = "openid email profile";
inline constexpr std::string_view kDefaultRole = "Boekhouder";

// One provider as the public list shows it: never the secret.
struct ProviderListItem {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string issuer_url;
  std::string client_id;
  std::string scopes;
  bool auto_create_users = false;
  std::string default_role;
};

// Every provider, disabled ones too, by name (byte order). Failure: Storage.
Result<std::vector<ProviderListItem>> list_providers(storage::Pool& pool);

// A whole provider row as it is written and read back.
struct ProviderRow {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string issuer_url;
  std::string client_id;
  std::string client_secret;  // the stored (sealed) form
  std::string scopes;
  bool auto_create_users = false;
  std::string default_role;
};

// The enabled provider with this id, or nullopt. Failure: Storage.
Result<std::optional<ProviderRow>> find_enabled_provider(storage::Pool& pool, std::string_view id);

// The stored secret of the provider with this id (enabled or not) while its issuer is still
// `issuer_url`, or nullopt: a secret is never carried over to another issuer. Failure: Storage.
Result<std::optional<std::string>> stored_client_secret(storage::Pool& pool, std::string_view id,
                                                        std::string_view issuer_url);

// Writes the whole row, replacing a provider with the same id. Failure: Storage.
Result<void> save_provider(storage::Pool& pool, const ProviderRow& row);

// Removes the provider; false when no row had this id. Its links stay. Failure: Storage.
Result<bool> delete_provider(storage::Pool& pool, std::string_view id);

// The local user linked to (`provider_id`, `subject`), or nullopt. Failure: Storage.
Result<std::optional<std::string>> linked_user_id(storage::Pool& pool, std::string_view provider_id,
                                                  std::string_view subject);

struct NewLinkedUser {
  std::string user_id;
  std::string username;
  std::string password_hash;
  std::string display_name;
  std::string role;  // the provider's default role, for the legacy `role` column
  std::string provider_id;
  std::string subject;
  std::optional<std::string> email;
};

// Writes the user, its link and the "oauth_create" audit entry in one transaction, so a user is
// never left without the link that leads later sign-ins to it. Failure: Storage (the user name is
// taken, the role is not one the column admits, the link exists), nothing written.
Result<void> create_linked_user(storage::Pool& pool, const NewLinkedUser& user);

}  // namespace mendavor::users
