// The routes of single sign-on under /api/v1/oauth. The sign-in is the authorization-code flow with
// PKCE: the login keeps the verifier and the redirect address under a fresh state on the server
// (oauth/sign_in_store.h), ties the state to the browser by a cookie (oauth/browser_binding.h) and
// sends the browser to the provider; the callback takes them back by the state, in that browser
// only, exchanges the code, checks the ID token, finds or creates the linked user and opens an
// ordinary session. The provider sends the browser back only to this server's own callback under
// `public_base_url`, never to an address a request names.
#include "api/routes/mounts.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "api/authenticate.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/auth/auth_common.h"
#include "api/routes/oauth/browser_binding.h"
#include "api/routes/oauth/client_secret.h"
#include "api/routes/oauth/oauth_records.h"
#include "api/routes/oauth/sign_in_page.h"
#include "api/routes/oauth/sign_in_store.h"
#include "core/clock.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "json/value.h"
#include "oidc/oidc_client.h"
#include "storage/audit_log.h"
#include "storage/settings.h"
#include "users/login_store.h"
#include "users/oauth_provider_store.h"

namespace mendavor::api {
namespace {

Reply list_oauth_providers(RequestContext& ctx);
Reply save_oauth_provider(RequestContext& ctx);
Reply delete_oauth_provider(RequestContext& ctx);
Reply oidc_login(RequestContext& ctx);
Reply oidc_callback(RequestContext& ctx);

constexpr std::string_view kSettingsKey = "admin.settings";

// /providers (every method), /login... and /callback... pass the gate without credentials; the
// save and removal check `admin.settings` on a session themselves.
const Route kRoutes[] = {
    {"GET", "/providers", list_oauth_providers},
    {"POST", "/providers", save_oauth_provider, key_in_default(kSettingsKey)},
    {"DELETE", "/providers/delete", delete_oauth_provider, key_in_default(kSettingsKey)},
    {"GET", "/login", oidc_login},
    {"GET", "/callback", oidc_callback},
};

constexpr std::string_view kKeepSecret = "__KEEP__";
// The redirect address handed to the issuer check of a save: the sign-in makes the real one.
constexpr std::string_view kPlaceholderRedirect = "http://localhost/callback";
constexpr std::string_view kCallbackPath = "/api/v1/oauth/callback";
constexpr std::string_view kInvalidState = "Invalid OAuth provider in state";
constexpr std::string_view kOtherBrowser = "This sign-in was started in another browser: log in again";

oauth::SignInStore& sign_ins(const RequestContext& ctx) {
  return *ctx.state().oidc_sign_ins;
}

json::Value provider_item(const users::ProviderListItem& p) {
  json::Value item = json::Value::object();
  item.set("id", p.id);
  item.set("name", p.name);
  item.set("enabled", p.enabled);
  item.set("issuer_url", p.issuer_url);
  item.set("client_id", p.client_id);
  item.set("scopes", p.scopes);
  item.set("auto_create_users", p.auto_create_users);
  item.set("default_role", p.default_role);
  return item;
}

Reply list_oauth_providers(RequestContext& ctx) {
  json::Value items = json::Value::array();
  for (const auto& provider : TRY(users::list_providers(ctx.pool()))) items.push_back(provider_item(provider));
  json::Value answer = json::Value::object();
  answer.set("items", std::move(items));
  return json_response(answer);
}

// The plain secret a save stores: the body's, or with "__KEEP__" the one stored under this id, as
// long as the issuer stays the same (a secret must not follow a changed address).
Result<std::string> settle_secret(RequestContext& ctx, const oauth::SaveProviderBody& body) {
  if (body.client_secret != kKeepSecret) return body.client_secret;
  auto stored = TRY(users::stored_client_secret(ctx.pool(), body.id, body.issuer_url));
  if (!stored) return fail(DomainError::validation("error.oauth.provider_needs_secret"));
  return oauth::open_client_secret(*TRY(ctx.master_key()), body.id, *stored);
}

Reply save_oauth_provider(RequestContext& ctx) {
  auto body = TRY(ctx.body<oauth::SaveProviderBody>());
  // The path is public for the list: the gate did not look at the caller.
  TRY(admit_session_on_public_path(ctx.state(), ctx.request()));
  TRY(ctx.require_global_permission(kSettingsKey));
  const std::string secret = TRY(settle_secret(ctx, body));
  // The issuer is asked once before anything is stored; no connection is held meanwhile.
  if (auto client = oidc::build_oidc_client(body.issuer_url, body.client_id, secret, kPlaceholderRedirect); !client) {
    return fail(DomainError::validation(
        fmt::format("OIDC discovery failed for '{}': {}. Check the issuer URL.", body.issuer_url, client.error())));
  }
  TRY(users::save_provider(ctx.pool(),
                           users::ProviderRow{
                               .id = body.id,
                               .name = body.name,
                               .enabled = body.enabled,
                               .issuer_url = body.issuer_url,
                               .client_id = body.client_id,
                               .client_secret = TRY(oauth::seal_client_secret(*TRY(ctx.master_key()), body.id, secret)),
                               .scopes = body.scopes.value_or(std::string(users::kDefaultScopes)),
                               .auto_create_users = body.auto_create_users.value_or(false),
                               .default_role = body.default_role.value_or(std::string(users::kDefaultRole)),
                           }));
  json::Value answer = json::Value::object();
  answer.set("status", "saved");
  answer.set("id", body.id);
  return json_response(answer);
}

Reply delete_oauth_provider(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kSettingsKey));
  const std::string id = query.id.value_or("");
  if (!TRY(users::delete_provider(ctx.pool(), id))) return fail(DomainError::not_found("OAuthProvider", id));
  json::Value answer = json::Value::object();
  answer.set("status", "deleted");
  return json_response(answer);
}

// The scopes split at white space and joined by single blanks, with "openid" in front unless the
// text holds it somewhere.
std::string scope_text(std::string_view scopes) {
  std::string joined;
  std::size_t i = 0;
  while (i < scopes.size()) {
    while (i < scopes.size() && std::isspace(static_cast<unsigned char>(scopes[i]))) ++i;
    std::size_t start = i;
    while (i < scopes.size() && !std::isspace(static_cast<unsigned char>(scopes[i]))) ++i;
    if (i > start) {
      if (!joined.empty()) joined += ' ';
      joined.append(scopes.substr(start, i - start));
    }
  }
  return joined.find("openid") != std::string::npos ? joined : "openid " + joined;
}

// The public address of this server (company default's `public_base_url`, without trailing "/").
std::string public_base(storage::Pool& pool) {
  std::string base = storage::get_setting(pool, "default", "public_base_url", "");
  while (base.ends_with('/')) base.pop_back();
  return base;
}

// The provider sends the browser back to this system's callback under the public address; without
// one, the bare path is refused as not absolute.
std::string callback_address(storage::Pool& pool) {
  return public_base(pool) + std::string(kCallbackPath);
}

// The binding cookie travels only over https when browsers reach this server over https.
bool secure_cookie(storage::Pool& pool) {
  const std::string base = public_base(pool);
  return base.size() >= 8 && std::equal(base.begin(), base.begin() + 8, "https://", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

Result<oidc::OidcClient> client_for(RequestContext& ctx, const users::ProviderRow& provider,
                                    std::string_view redirect_uri) {
  const std::string secret =
      TRY(oauth::open_client_secret(*TRY(ctx.master_key()), provider.id, provider.client_secret));
  auto client = oidc::build_oidc_client(provider.issuer_url, provider.client_id, secret, redirect_uri);
  if (!client) return fail(DomainError::auth_failed("OIDC client error: " + client.error()));
  return std::move(*client);
}

Reply oidc_login(RequestContext& ctx) {
  auto query = TRY(ctx.query<oauth::OidcLoginQuery>());
  auto provider = TRY(users::find_enabled_provider(ctx.pool(), query.provider));
  if (!provider) return fail(DomainError::not_found("OAuth provider", query.provider));
  const oidc::OidcClient client = TRY(client_for(ctx, *provider, callback_address(ctx.pool())));

  const std::string state = query.provider + "|" + TRY(crypto::new_uuid_v4());
  const oauth::BrowserBinding binding = TRY(oauth::new_browser_binding());
  sign_ins(ctx).put(state, {client.pkce().verifier, client.redirect_uri(), binding.digest}, clock::now());

  http::Response answer = http::Response::empty(307);
  answer.headers.set("location", client.authorization_url(scope_text(provider->scopes), state));
  answer.headers.add("set-cookie", oauth::binding_cookie(binding.value, secure_cookie(ctx.pool())));
  return answer;
}

// The display name of a new user: `name`, else `preferred_username`, else the subject.
std::string display_name_of(const oidc::IdTokenClaims& claims) {
  if (claims.name) return *claims.name;
  if (claims.preferred_username) return *claims.preferred_username;
  return claims.subject;
}

// The local user of the token's subject; a first sign-in creates one when the provider allows it.
Result<std::string> find_or_create_user(storage::Pool& pool, const users::ProviderRow& provider,
                                        const oidc::IdTokenClaims& claims) {
  if (auto linked = TRY(users::linked_user_id(pool, provider.id, claims.subject))) return *linked;
  if (!provider.auto_create_users) {
    return fail(DomainError::auth_failed(
        fmt::format("No local account linked to this SSO account ({}). Ask the administrator to link your account.",
                    claims.subject)));
  }
  // The account gets a password that nobody knows: it signs in through its provider only.
  const std::string unknown_password = TRY(crypto::new_uuid_v4());
  users::NewLinkedUser user{
      .user_id = TRY(crypto::new_uuid_v4()),
      .username = claims.email.value_or(claims.subject),
      .password_hash = TRY(crypto::hash_password(unknown_password)),
      .display_name = display_name_of(claims),
      .role = provider.default_role,
      .provider_id = provider.id,
      .subject = claims.subject,
      .email = claims.email,
  };
  TRY(users::create_linked_user(pool, user));
  return user.user_id;
}

Reply oidc_callback(RequestContext& ctx) {
  auto query = TRY(ctx.query<oauth::OidcCallbackQuery>());
  const std::string state = query.state.value_or("");
  const std::string provider_id = state.substr(0, state.find('|'));
  // The record goes whatever happens next: a state serves one callback.
  auto record = sign_ins(ctx).take(state, clock::now());
  if (!record) return fail(DomainError::auth_failed(std::string(kInvalidState)));
  if (!oauth::matches_browser(ctx.request().header("cookie"), record->browser_digest)) {
    return fail(DomainError::auth_failed(std::string(kOtherBrowser)));
  }
  storage::Pool& pool = ctx.pool();
  auto provider = TRY(users::find_enabled_provider(pool, provider_id));
  if (!provider) return fail(DomainError::auth_failed(std::string(kInvalidState)));

  const oidc::OidcClient client = TRY(client_for(ctx, *provider, record->redirect_uri));
  auto tokens = client.exchange_code(query.code, record->pkce_verifier);
  if (!tokens) return fail(DomainError::auth_failed("Token exchange failed: " + tokens.error()));
  if (!tokens->id_token) return fail(DomainError::auth_failed("No ID token in response"));
  auto claims = client.verify(*tokens->id_token, clock::now());
  if (!claims) return fail(DomainError::auth_failed("Invalid ID token: " + claims.error()));

  const std::string user_id = TRY(find_or_create_user(pool, *provider, *claims));
  const std::string session_id = TRY(auth::open_session(pool, user_id, true));
  auto user = TRY(users::find_user_by_id(pool, user_id));
  if (!user) return fail(DomainError::storage("the signed-in user " + user_id + " has no row"));
  oauth::UserSummary summary{
      .id = user_id,
      .username = user->username,
      .display_name = user->display_name,
      .groups = users::user_group_names(pool, user_id),
      .companies = TRY(users::user_company_ids(pool, user_id)),
  };
  insert_audit_log(pool, "system", "oauth_login", "user", user_id, "via " + provider->id);

  http::Response answer;
  answer.status = 200;
  answer.headers.set("content-type", "text/html; charset=utf-8");
  answer.body = oauth::sign_in_page(session_id, summary);
  answer.headers.add("set-cookie", oauth::expired_binding_cookie(secure_cookie(pool)));
  return answer;
}

}  // namespace

void mount_oauth(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
