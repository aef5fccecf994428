// Single sign-on's provider save and sign-in.
#include "sign_in/single_sign_on.h"

#include <array>
#include <cctype>
#include <cstdint>

#include <fmt/format.h>

#include "core/clock.h"
#include "crypto/base64url.h"
#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "oidc/oidc_client.h"
#include "sign_in/client_secret.h"
#include "sign_in/public_address.h"
#include "storage/audit_log.h"
#include "users/login_store.h"

namespace mendavor::sign_in {
namespace {

// The redirect address handed to the issuer check of a save: the sign-in makes the real one.
constexpr std::string_view kPlaceholderRedirect = "http://localhost/callback";
constexpr std::string_view kInvalidState = "Invalid OAuth provider in state";
constexpr std::string_view kOtherBrowser = "This sign-in was started in another browser: log in again";

struct BrowserBinding {
  std::string value;   // the cookie's value: 32 random bytes, base64url
  std::string digest;  // SHA-256 (hex) of the value: all the server keeps
};

Result<BrowserBinding> new_browser_binding() {
  std::array<std::uint8_t, 32> bytes{};
  TRY(crypto::random_bytes(bytes));
  std::string value = crypto::base64url_encode(std::span<const std::uint8_t>(bytes));
  std::string digest = crypto::sha256_hex(value);
  return BrowserBinding{std::move(value), std::move(digest)};
}

bool matches_browser(std::optional<std::string_view> value, std::string_view digest) {
  return value && !value->empty() && !digest.empty() && crypto::sha256_hex(*value) == digest;
}

// The record of `state` for the browser that brings `binding_value`; a callback from another
// browser leaves it in place, so that learning a state is not enough to cancel someone's sign-in.
Result<SignInRecord> take_sign_in(SignInStore& sign_ins, std::string_view state,
                                  std::optional<std::string_view> binding_value) {
  auto record = sign_ins.take(state, clock::now(),
                              [&](std::string_view digest) { return matches_browser(binding_value, digest); });
  if (record) return std::move(*record);
  if (record.error() == SignInStore::Refusal::other_browser) {
    return fail(DomainError::auth_failed(std::string(kOtherBrowser)));
  }
  return fail(DomainError::auth_failed(std::string(kInvalidState)));
}

// The plain secret a save stores: the row's, or the one stored under this id.
Result<std::string> settle_secret(storage::Pool& pool, const secrets::MasterKey& key, const users::ProviderRow& row) {
  if (row.client_secret != kKeepSecret) return row.client_secret;
  auto stored = TRY(users::stored_client_secret(pool, row.id, row.issuer_url));
  if (!stored) return fail(DomainError::validation("error.oauth.provider_needs_secret"));
  return open_client_secret(key, row.id, *stored);
}

// The provider's client on its kept documents (discovery_cache.h).
Result<oidc::OidcClient> client_for(const secrets::MasterKey& key, oidc::DiscoveryCache& discovery,
                                    const users::ProviderRow& provider, std::string_view redirect_uri) {
  const std::string secret = TRY(open_client_secret(key, provider.id, provider.client_secret));
  auto client = oidc::build_oidc_client([&] { return discovery.documents(provider.issuer_url); }, provider.client_id,
                                        secret, redirect_uri);
  if (!client) return fail(DomainError::auth_failed("OIDC client error: " + client.error()));
  return std::move(*client);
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

// The verified claims of the ID token the provider gives for `code`.
Result<oidc::IdTokenClaims> verified_claims(const oidc::OidcClient& client, std::string_view code,
                                            std::string_view verifier, std::string_view nonce) {
  auto tokens = client.exchange_code(code, verifier);
  if (!tokens) return fail(DomainError::auth_failed("Token exchange failed: " + tokens.error()));
  if (!tokens->id_token) return fail(DomainError::auth_failed("No ID token in response"));
  auto claims = client.verify(*tokens->id_token, clock::now(), nonce);
  if (!claims) return fail(DomainError::auth_failed("Invalid ID token: " + claims.error()));
  return std::move(*claims);
}

}  // namespace

Result<void> save_provider(storage::Pool& pool, const secrets::MasterKey& key, oidc::DiscoveryCache& discovery,
                           users::ProviderRow row) {
  const std::string secret = TRY(settle_secret(pool, key, row));
  auto client = oidc::build_oidc_client([&] { return discovery.refresh(row.issuer_url); }, row.client_id, secret,
                                        kPlaceholderRedirect);
  if (!client) {
    return fail(DomainError::validation(
        fmt::format("OIDC discovery failed for '{}': {}. Check the issuer URL.", row.issuer_url, client.error())));
  }
  row.client_secret = TRY(seal_client_secret(key, row.id, secret));
  return users::save_provider(pool, row);
}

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

Result<StartedSignIn> start_sign_in(storage::Pool& pool, const secrets::MasterKey& key, oidc::DiscoveryCache& discovery,
                                    SignInStore& sign_ins, std::string_view provider_id) {
  auto provider = TRY(users::find_enabled_provider(pool, provider_id));
  if (!provider) return fail(DomainError::not_found("OAuth provider", std::string(provider_id)));
  // Without a public address the bare path is refused as not absolute.
  const oidc::OidcClient client =
      TRY(client_for(key, discovery, *provider, public_base_url(pool) + std::string(kCallbackPath)));

  const std::string state = std::string(provider_id) + "|" + TRY(crypto::new_uuid_v4());
  BrowserBinding binding = TRY(new_browser_binding());
  sign_ins.put(state, {client.pkce().verifier, client.redirect_uri(), binding.digest, client.nonce()}, clock::now());
  return StartedSignIn{client.authorization_url(scope_text(provider->scopes), state), std::move(binding.value)};
}

Result<CompletedSignIn> finish_sign_in(storage::Pool& pool, const secrets::MasterKey& key,
                                       oidc::DiscoveryCache& discovery, SignInStore& sign_ins, std::string_view state,
                                       std::string_view code, std::optional<std::string_view> binding_value) {
  const std::string_view provider_id = state.substr(0, state.find('|'));
  const SignInRecord record = TRY(take_sign_in(sign_ins, state, binding_value));
  auto provider = TRY(users::find_enabled_provider(pool, provider_id));
  if (!provider) return fail(DomainError::auth_failed(std::string(kInvalidState)));

  const oidc::OidcClient client = TRY(client_for(key, discovery, *provider, record.redirect_uri));
  const oidc::IdTokenClaims claims = TRY(verified_claims(client, code, record.pkce_verifier, record.nonce));
  const std::string user_id = TRY(find_or_create_user(pool, *provider, claims));
  std::string session_id = TRY(users::open_session(pool, user_id, true));
  auto user = TRY(users::find_user_by_id(pool, user_id));
  if (!user) return fail(DomainError::storage("the signed-in user " + user_id + " has no row"));
  SignedInUser signed_in = TRY(signed_in_user(pool, user_id, user->username, user->display_name));
  insert_audit_log(pool, "system", "oauth_login", "user", user_id, "via " + provider->id);
  return CompletedSignIn{std::move(session_id), std::move(signed_in)};
}

}  // namespace mendavor::sign_in
