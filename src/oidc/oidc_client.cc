// The OpenID Connect client over the project's HTTP client.
#include "oidc/oidc_client.h"

#include <algorithm>

#include <fmt/format.h>

#include "crypto/base64.h"
#include "crypto/base64url.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "http_client/http_client.h"
#include "json/json.h"
#include "oidc/absolute_url.h"

namespace mendavor::oidc {
namespace {

const http_client::HttpLimits kLimits{
    .time_limit = kTimeLimit,
    .max_answer_bytes = kMaxAnswerBytes,
    .connect_limit = kConnectLimit,
};

http_client::HttpLimits discovery_limits(std::chrono::milliseconds time_limit) {
  return {.time_limit = time_limit,
          .max_answer_bytes = kMaxAnswerBytes,
          .connect_limit = std::min<std::chrono::milliseconds>(kConnectLimit, time_limit)};
}

std::optional<std::string> string_member(const json::Value& object, std::string_view name) {
  const json::Value* value = object.is_object() ? object.find(name) : nullptr;
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->as_string();
}

// A GET whose 2xx answer is the document's text.
std::expected<std::string, std::string> fetch(const std::string& url, std::string_view what,
                                              const http_client::HttpLimits& limits) {
  http_client::HttpRequest request{.url = url, .headers = {{"accept", "application/json"}}};
  auto answer = http_client::send_request(request, limits);
  if (!answer) return std::unexpected(fmt::format("cannot fetch the {}: {}", what, answer.error()));
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(fmt::format("the {} answered with status {}", what, answer->status));
  }
  return std::move(answer->body);
}

// The discovery address: the issuer's path extended by ".well-known" and "openid-configuration".
std::string discovery_url(AbsoluteUrl issuer) {
  if (issuer.path.ends_with('/')) issuer.path.pop_back();
  issuer.path += "/.well-known/openid-configuration";
  issuer.query.reset();
  issuer.fragment.reset();
  return issuer.serialize();
}

std::expected<ProviderMetadata, std::string> read_metadata(std::string_view text, std::string_view issuer_text,
                                                           const AbsoluteUrl& issuer) {
  auto document = json::parse(text);
  if (!document || !document->is_object()) return std::unexpected("the discovery document is not a JSON object");
  ProviderMetadata metadata;
  struct Field {
    std::string_view name;
    std::string* target;
  };
  for (const Field& field :
       {Field{"issuer", &metadata.issuer}, Field{"authorization_endpoint", &metadata.authorization_endpoint},
        Field{"token_endpoint", &metadata.token_endpoint}, Field{"jwks_uri", &metadata.jwks_uri}}) {
    auto value = string_member(*document, field.name);
    if (!value) return std::unexpected(fmt::format("the discovery document has no `{}`", field.name));
    if (field.name != "issuer" && !parse_absolute_url(*value)) {
      return std::unexpected(fmt::format("the discovery document's `{}` is not an absolute URL", field.name));
    }
    *field.target = std::move(*value);
  }
  // A document that names another issuer describes another provider (OpenID Connect Discovery
  // 1.0, section 4.3); the address as configured and its normalised form are the same issuer.
  if (metadata.issuer != issuer_text && metadata.issuer != issuer.serialize()) {
    return std::unexpected(
        fmt::format("the discovery document names issuer `{}`, not `{}`", metadata.issuer, issuer_text));
  }
  return metadata;
}

// The "error" and "error_description" of an OAuth error answer, when it has them.
std::string describe_error_answer(int status, std::string_view body) {
  auto document = json::parse(body);
  if (document && document->is_object()) {
    if (auto error = string_member(*document, "error")) {
      auto description = string_member(*document, "error_description");
      return description ? fmt::format("the token endpoint refused ({}): {}: {}", status, *error, *description)
                         : fmt::format("the token endpoint refused ({}): {}", status, *error);
    }
  }
  return fmt::format("the token endpoint answered with status {}", status);
}

}  // namespace

std::optional<PkcePair> new_pkce_pair() {
  auto bytes = crypto::random_bytes(32);
  if (!bytes) return std::nullopt;
  PkcePair pair;
  pair.verifier = crypto::base64url_encode(*bytes);
  const crypto::Sha256Digest digest = crypto::sha256(pair.verifier);
  pair.challenge = crypto::base64url_encode(digest);
  return pair;
}

std::optional<std::string> new_nonce() {
  auto bytes = crypto::random_bytes(32);
  if (!bytes) return std::nullopt;
  return crypto::base64url_encode(*bytes);
}

OidcClient::OidcClient(ProviderMetadata metadata, std::vector<SigningKey> keys, std::string client_id,
                       std::string client_secret, std::string redirect_uri, PkcePair pkce, std::string nonce)
    : metadata_(std::move(metadata)),
      keys_(std::move(keys)),
      client_id_(std::move(client_id)),
      client_secret_(std::move(client_secret)),
      redirect_uri_(std::move(redirect_uri)),
      pkce_(std::move(pkce)),
      nonce_(std::move(nonce)) {}

std::string OidcClient::authorization_url(std::string_view scope, std::string_view state) const {
  std::string url = metadata_.authorization_endpoint;
  std::string_view separator = "?";
  if (url.find('?') != std::string::npos) separator = url.ends_with('?') || url.ends_with('&') ? "" : "&";
  url += fmt::format(
      "{}response_type=code&client_id={}&redirect_uri={}&code_challenge={}&code_challenge_method=S256"
      "&scope={}&state={}&nonce={}",
      separator, form_encode(client_id_), form_encode(redirect_uri_), form_encode(pkce_.challenge), form_encode(scope),
      form_encode(state), form_encode(nonce_));
  return url;
}

std::expected<TokenAnswer, std::string> OidcClient::exchange_code(std::string_view code,
                                                                  std::string_view verifier) const {
  // RFC 6749 section 2.3.1: both parts are form-encoded before they are joined and encoded.
  const std::string credentials = crypto::base64_encode(form_encode(client_id_) + ":" + form_encode(client_secret_));
  http_client::HttpRequest request{
      .method = "POST",
      .url = metadata_.token_endpoint,
      .headers = {{"accept", "application/json"},
                  {"content-type", "application/x-www-form-urlencoded"},
                  {"authorization", "Basic " + credentials}},
      .body = fmt::format("grant_type=authorization_code&code={}&code_verifier={}&redirect_uri={}", form_encode(code),
                          form_encode(verifier), form_encode(redirect_uri_)),
  };
  auto answer = http_client::send_request(request, kLimits);
  if (!answer) return std::unexpected(fmt::format("no answer from the token endpoint: {}", answer.error()));
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(describe_error_answer(answer->status, answer->body));
  auto document = json::parse(answer->body);
  if (!document || !document->is_object()) return std::unexpected("the token answer is not a JSON object");
  auto access_token = string_member(*document, "access_token");
  if (!access_token) return std::unexpected("the token answer has no `access_token`");
  if (!string_member(*document, "token_type")) return std::unexpected("the token answer has no `token_type`");
  const json::Value* id_token = document->find("id_token");
  if (id_token != nullptr && !id_token->is_null() && !id_token->is_string()) {
    return std::unexpected("the token answer's `id_token` is not a string");
  }
  return TokenAnswer{*access_token, string_member(*document, "id_token")};
}

std::expected<IdTokenClaims, std::string> OidcClient::verify(std::string_view id_token, clock::TimePoint now,
                                                             std::string_view nonce) const {
  return verify_id_token(id_token, keys_, TokenExpectations{metadata_.issuer, client_id_, now, std::string(nonce)});
}

std::expected<ProviderDocuments, std::string> discover_provider(std::string_view issuer_url,
                                                                std::chrono::milliseconds time_limit) {
  auto issuer = parse_absolute_url(issuer_url);
  if (!issuer) return std::unexpected("Invalid issuer URL: " + issuer.error());
  const http_client::HttpLimits limits = discovery_limits(time_limit);
  auto document = fetch(discovery_url(*issuer), "discovery document", limits);
  if (!document) return std::unexpected("OIDC discovery error: " + document.error());
  auto metadata = read_metadata(*document, issuer_url, *issuer);
  if (!metadata) return std::unexpected("OIDC discovery error: " + metadata.error());
  auto key_text = fetch(metadata->jwks_uri, "key set", limits);
  if (!key_text) return std::unexpected("OIDC discovery error: " + key_text.error());
  auto keys = parse_key_set(*key_text);
  if (!keys) return std::unexpected("OIDC discovery error: " + keys.error());
  return ProviderDocuments{std::move(*metadata), std::move(*keys)};
}

std::expected<OidcClient, std::string> build_oidc_client(
    const std::function<std::expected<ProviderDocuments, std::string>()>& documents, std::string_view client_id,
    std::string_view client_secret, std::string_view redirect_uri) {
  auto redirect = parse_absolute_url(redirect_uri);
  if (!redirect) return std::unexpected("Invalid redirect URI: " + redirect.error());
  auto provider = documents();
  if (!provider) return std::unexpected(std::move(provider.error()));
  auto pkce = new_pkce_pair();
  auto nonce = new_nonce();
  if (!pkce || !nonce) return std::unexpected("OIDC discovery error: the random source failed");
  return OidcClient(std::move(provider->metadata), std::move(provider->keys), std::string(client_id),
                    std::string(client_secret), redirect->serialize(), std::move(*pkce), std::move(*nonce));
}

std::expected<OidcClient, std::string> build_oidc_client(std::string_view issuer_url, std::string_view client_id,
                                                         std::string_view client_secret,
                                                         std::string_view redirect_uri) {
  // Both addresses are judged before any outside request.
  if (auto issuer = parse_absolute_url(issuer_url); !issuer)
    return std::unexpected("Invalid issuer URL: " + issuer.error());
  return build_oidc_client([&] { return discover_provider(issuer_url); }, client_id, client_secret, redirect_uri);
}

}  // namespace mendavor::oidc
