// The request records of single sign-on under /api/v1/oauth: the provider save body and the query
// strings of the login and the callback. Unknown keys are ignored; a missing required or repeated
// key, or a value of the wrong type, refuses the request before a handler runs. Also the JSON
// form of a listed provider.
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "users/oauth_provider_store.h"

namespace mendavor::api::oauth {

// POST /providers. Array form: exactly the nine values, in this order (null for the optional ones).
struct SaveProviderBody {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string issuer_url;
  std::string client_id;
  std::string client_secret;                // or exactly "__KEEP__": the secret stored under this id
  std::optional<std::string> scopes;        // absent or null: "openid email profile"
  std::optional<bool> auto_create_users;    // absent or null: false
  std::optional<std::string> default_role;  // absent or null: "Boekhouder"
};

// GET /login. A `redirect_uri` is ignored like any other unknown key: the provider sends the
// browser back only to this server's own callback.
struct OidcLoginQuery {
  std::string provider;
};

// GET /callback. A provider that answers with `error` instead of `code` is refused as unreadable.
struct OidcCallbackQuery {
  std::string code;
  std::optional<std::string> state;
};

}  // namespace mendavor::api::oauth

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::oauth::SaveProviderBody);
MENDAVOR_JSON_RECORD(api::oauth::OidcLoginQuery);
MENDAVOR_JSON_RECORD(api::oauth::OidcCallbackQuery);
// {id, name, enabled, issuer_url, client_id, scopes, auto_create_users, default_role}
MENDAVOR_JSON_RECORD(users::ProviderListItem);

}  // namespace mendavor::json
