// The OpenID Connect client of one identity provider: discovery, the authorization address with
// PKCE (S256), the token request and the ID-token checks (OpenID Connect Core and Discovery 1.0,
// RFC 6749, RFC 7636).
//
//   auto client = oidc::build_oidc_client(issuer, client_id, secret, redirect);
//   if (!client) ... client.error() is "Invalid issuer URL: ...", "Invalid redirect URI: ..." or
//                    "OIDC discovery error: ..."
//   std::string location = client->authorization_url("openid email", state);
//   ... later, with the verifier and client->nonce() kept on the server:
//   auto tokens = client->exchange_code(code, verifier);
//   auto claims = client->verify(*tokens->id_token, clock::now(), nonce);
//
// Every outbound request goes through the project's HTTP client (https, or plain http to a
// loopback address only), with kConnectLimit to connect, kTimeLimit for the whole exchange
// (kDiscoveryTimeLimit for the discovery document and the key set, which anonymous sign-in starts
// ask for) and answers of at most kMaxAnswerBytes. Nothing is cached here: the build from an
// issuer fetches the discovery document and the key set again (discovery_cache.h keeps them), and
// every build makes a new PKCE pair and nonce. A client is used by one request; its methods are const and
// thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "oidc/id_token.h"

namespace mendavor::oidc {

inline constexpr std::chrono::seconds kConnectLimit{5};
inline constexpr std::chrono::seconds kTimeLimit{15};
inline constexpr std::chrono::seconds kDiscoveryTimeLimit{5};
inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

struct ProviderMetadata {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string jwks_uri;
};

struct PkcePair {
  std::string verifier;   // 43 characters of unpadded base64url over 32 random bytes
  std::string challenge;  // unpadded base64url of SHA-256(verifier)
};

// A new PKCE pair from the operating system's random source; nullopt when it fails.
std::optional<PkcePair> new_pkce_pair();

// A new `nonce` for one sign-in (43 characters of unpadded base64url over 32 random bytes) from
// the operating system's random source; nullopt when it fails.
std::optional<std::string> new_nonce();

struct TokenAnswer {
  std::string access_token;
  std::optional<std::string> id_token;
};

class OidcClient {
 public:
  OidcClient(ProviderMetadata metadata, std::vector<SigningKey> keys, std::string client_id, std::string client_secret,
             std::string redirect_uri, PkcePair pkce, std::string nonce);

  const ProviderMetadata& metadata() const { return metadata_; }
  const std::string& redirect_uri() const { return redirect_uri_; }  // normalised
  const PkcePair& pkce() const { return pkce_; }
  // The value the ID token must carry as `nonce`; the sign-in keeps it until the callback.
  const std::string& nonce() const { return nonce_; }

  // The authorization endpoint with response_type, client_id, redirect_uri, code_challenge,
  // code_challenge_method, scope, state and nonce appended, form-encoded, in this order.
  std::string authorization_url(std::string_view scope, std::string_view state) const;

  // The authorization-code grant at the token endpoint, the client authenticated with HTTP basic
  // credentials. Failure: a description (no answer, an error answer, an answer that cannot be read).
  std::expected<TokenAnswer, std::string> exchange_code(std::string_view code, std::string_view verifier) const;

  // verify_id_token with this client's keys, the discovered issuer, the client id and `nonce`, the
  // one sent with the authorization request of this sign-in.
  std::expected<IdTokenClaims, std::string> verify(std::string_view id_token, clock::TimePoint now,
                                                   std::string_view nonce) const;

 private:
  const ProviderMetadata metadata_;
  const std::vector<SigningKey> keys_;
  const std::string client_id_;
  const std::string client_secret_;
  const std::string redirect_uri_;
  const PkcePair pkce_;
  const std::string nonce_;
};

// What a provider publishes about itself: its endpoints and its signing keys.
struct ProviderDocuments {
  ProviderMetadata metadata;
  std::vector<SigningKey> keys;
};

// Fetches the discovery document below the issuer's path (".well-known/openid-configuration") and
// then its key set, each within `time_limit`. Failure texts: "Invalid issuer URL: {reason}",
// "OIDC discovery error: {description}".
std::expected<ProviderDocuments, std::string> discover_provider(
    std::string_view issuer_url, std::chrono::milliseconds time_limit = kDiscoveryTimeLimit);

// Builds a client on the documents `documents` gives (asked for only once the redirect address
// parses) with a fresh PKCE pair. Failure texts: "Invalid redirect URI: {reason}", the failure of
// `documents`, "OIDC discovery error: the random source failed".
std::expected<OidcClient, std::string> build_oidc_client(
    const std::function<std::expected<ProviderDocuments, std::string>()>& documents, std::string_view client_id,
    std::string_view client_secret, std::string_view redirect_uri);

// Builds the client of one provider: parses the issuer and the redirect address (both before any
// outside request), fetches the discovery document below the issuer's path
// (".well-known/openid-configuration") and then its key set, and makes a fresh PKCE pair.
// Failure texts: "Invalid issuer URL: {reason}", "Invalid redirect URI: {reason}" ("relative URL
// without a base" for a bare path), "OIDC discovery error: {description}".
std::expected<OidcClient, std::string> build_oidc_client(std::string_view issuer_url, std::string_view client_id,
                                                         std::string_view client_secret, std::string_view redirect_uri);

}  // namespace mendavor::oidc
