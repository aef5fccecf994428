// Single sign-on with an OpenID Connect provider: saving a provider with its sealed secret, and
// the sign-in, the authorization-code flow with PKCE. The start keeps the verifier, the nonce and
// the redirect address under a fresh state (sign_in_store.h) and ties the state to the browser by a
// random value the browser keeps in a cookie (only its SHA-256 stays here); the finish takes them
// back by the state, from that browser only, exchanges the code, checks the ID token (its `nonce` the start's), finds
// or creates the linked user and opens an ordinary session. The provider sends the browser back only to this server's
// own callback under `public_base_url`, never to an address a request names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "oidc/discovery_cache.h"
#include "secrets/master_key.h"
#include "sign_in/session.h"
#include "sign_in/sign_in_store.h"
#include "storage/pool.h"
#include "users/oauth_provider_store.h"

namespace mendavor::sign_in {

// The client secret a save sends to keep the one stored under the provider's id.
inline constexpr std::string_view kKeepSecret = "__KEEP__";
// The path of the callback under the public address.
inline constexpr std::string_view kCallbackPath = "/api/v1/oauth/callback";

// Saves `row`, whose client secret is the plain secret or kKeepSecret: the one stored under this
// id, as long as the issuer stays the same (a secret must not follow a changed address). The
// issuer is asked once before anything is stored (and its answer kept in `discovery` for the
// sign-ins that follow); no connection is held meanwhile. Failure:
// Validation "error.oauth.provider_needs_secret", "OIDC discovery failed for ..."; Internal,
// Storage.
Result<void> save_provider(storage::Pool& pool, const secrets::MasterKey& key, oidc::DiscoveryCache& discovery,
                           users::ProviderRow row);

// The scopes split at white space and joined by single blanks, with "openid" in front unless the
// text holds it somewhere.
std::string scope_text(std::string_view scopes);

struct StartedSignIn {
  std::string authorization_url;  // where the browser goes
  std::string binding_value;      // the cookie value the browser must bring back
};

// A sign-in with the enabled provider `provider_id`, on its documents as `discovery` keeps them.
// Failure: NotFound "OAuth provider", AuthFailed "OIDC client error: ..."; Internal, Storage.
Result<StartedSignIn> start_sign_in(storage::Pool& pool, const secrets::MasterKey& key, oidc::DiscoveryCache& discovery,
                                    SignInStore& sign_ins, std::string_view provider_id);

struct CompletedSignIn {
  std::string session_id;
  SignedInUser user;
};

// The callback of `state` with the provider's `code`, in the browser that brought
// `binding_value`. A callback from another browser is refused and leaves the state's record to its
// own browser; otherwise the record goes whatever happens: a state serves one callback.
// Failure: AuthFailed (an unknown, lapsed or foreign state, another browser, the provider's
// refusals, an unlinked subject where the provider creates no users); Internal, Storage.
Result<CompletedSignIn> finish_sign_in(storage::Pool& pool, const secrets::MasterKey& key,
                                       oidc::DiscoveryCache& discovery, SignInStore& sign_ins, std::string_view state,
                                       std::string_view code, std::optional<std::string_view> binding_value);

}  // namespace mendavor::sign_in
