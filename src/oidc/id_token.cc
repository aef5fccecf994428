// JSON Web Key Sets and ID-token verification.
#include "oidc/id_token.h"

#include <fmt/format.h>

#include <cmath>

#include "crypto/base64url.h"
#include "crypto/rsa_signature.h"
#include "json/json.h"

namespace mendavor::oidc {
namespace {

const json::Value* member(const json::Value& object, std::string_view name) {
  return object.is_object() ? object.find(name) : nullptr;
}

std::optional<std::string> string_member(const json::Value& object, std::string_view name) {
  const json::Value* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->as_string();
}

// The JSON object encoded in one base64url part of a token.
std::expected<json::Value, std::string> decode_part(std::string_view part, std::string_view what) {
  auto bytes = crypto::base64url_decode(part);
  if (!bytes) return std::unexpected(fmt::format("the {} is not base64url", what));
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!value || !value->is_object()) return std::unexpected(fmt::format("the {} is not a JSON object", what));
  return std::move(*value);
}

std::expected<void, std::string> check_signature(const json::Value& header, std::string_view signing_input,
                                                 std::string_view signature_part, const std::vector<SigningKey>& keys) {
  auto alg = string_member(header, "alg");
  if (!alg) return std::unexpected("the header names no algorithm");
  if (*alg != "RS256") return std::unexpected(fmt::format("signature algorithm `{}` is not accepted", *alg));
  if (member(header, "crit") != nullptr) return std::unexpected("critical header extensions are not supported");
  auto signature = crypto::base64url_decode(signature_part);
  if (!signature) return std::unexpected("the signature is not base64url");

  const json::Value* kid_value = member(header, "kid");
  if (kid_value != nullptr && !kid_value->is_string()) return std::unexpected("the header's `kid` is not a string");
  std::optional<std::string> kid = kid_value ? std::optional(kid_value->as_string()) : std::nullopt;
  bool candidate = false;
  for (const SigningKey& key : keys) {
    if (kid && key.kid != kid) continue;
    candidate = true;
    auto valid = crypto::verify_rs256(key.modulus, key.exponent, signing_input, *signature);
    if (valid && *valid) return {};
  }
  if (!candidate) {
    return std::unexpected(kid ? fmt::format("no signing key with kid `{}` in the provider's key set", *kid)
                               : std::string("the provider's key set holds no RSA signing key"));
  }
  return std::unexpected("the signature does not verify");
}

// `exp` as whole seconds since the epoch (a fraction is cut off; JSON numbers may carry one).
std::optional<std::int64_t> seconds_claim(const json::Value& payload, std::string_view name) {
  const json::Value* value = member(payload, name);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (auto whole = value->as_i64()) return whole;
  auto real = value->as_double();
  if (!real || !std::isfinite(*real) || std::fabs(*real) > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(*real));
}

std::expected<IdTokenClaims, std::string> check_claims(const json::Value& payload, const TokenExpectations& expected) {
  auto issuer = string_member(payload, "iss");
  if (!issuer) return std::unexpected("the token has no `iss` claim");
  if (*issuer != expected.issuer) {
    return std::unexpected(fmt::format("issuer `{}` is not the provider's `{}`", *issuer, expected.issuer));
  }

  const json::Value* aud = member(payload, "aud");
  std::vector<std::string> audiences;
  if (aud != nullptr && aud->is_string()) {
    audiences.push_back(aud->as_string());
  } else if (aud != nullptr && aud->is_array()) {
    for (const json::Value& item : aud->as_array()) {
      if (!item.is_string()) return std::unexpected("the `aud` claim holds a value that is not a string");
      audiences.push_back(item.as_string());
    }
  } else {
    return std::unexpected("the token has no `aud` claim");
  }
  if (std::find(audiences.begin(), audiences.end(), expected.client_id) == audiences.end()) {
    return std::unexpected("the token is not meant for this client (`aud`)");
  }
  const json::Value* azp = member(payload, "azp");
  if (azp != nullptr || audiences.size() > 1) {
    if (azp == nullptr || !azp->is_string() || azp->as_string() != expected.client_id) {
      return std::unexpected("the token's authorized party (`azp`) is not this client");
    }
  }

  auto exp = seconds_claim(payload, "exp");
  if (!exp) return std::unexpected("the token has no readable `exp` claim");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(expected.now.time_since_epoch()).count();
  if (*exp <= now - kExpiryLeeway.count()) return std::unexpected("the token has expired");

  auto nonce = string_member(payload, "nonce");
  if (!nonce) return std::unexpected("the token has no `nonce` claim");
  if (expected.nonce.empty() || *nonce != expected.nonce) {
    return std::unexpected("the token's `nonce` is not this sign-in's");
  }
  auto subject = string_member(payload, "sub");
  if (!subject || subject->empty()) return std::unexpected("the token has no `sub` claim");

  return IdTokenClaims{
      .subject = *subject,
      .email = string_member(payload, "email"),
      .name = string_member(payload, "name"),
      .preferred_username = string_member(payload, "preferred_username"),
  };
}

}  // namespace

std::expected<std::vector<SigningKey>, std::string> parse_key_set(std::string_view document) {
  auto value = json::parse(document);
  if (!value || !value->is_object()) return std::unexpected("key set is not a JSON object");
  const json::Value* keys = value->find("keys");
  if (keys == nullptr || !keys->is_array()) return std::unexpected("key set has no `keys` array");
  if (keys->as_array().size() > kMaxSigningKeys) {
    return std::unexpected(fmt::format("key set holds more than {} keys", kMaxSigningKeys));
  }
  std::vector<SigningKey> out;
  for (const json::Value& key : keys->as_array()) {
    if (string_member(key, "kty") != std::optional<std::string>("RSA")) continue;
    auto use = string_member(key, "use");
    if (use && *use != "sig") continue;
    auto alg = string_member(key, "alg");
    if (alg && *alg != "RS256") continue;
    auto n = string_member(key, "n");
    auto e = string_member(key, "e");
    if (!n || !e) continue;
    auto modulus = crypto::base64url_decode(*n);
    auto exponent = crypto::base64url_decode(*e);
    if (!modulus || !exponent) continue;
    out.push_back(SigningKey{string_member(key, "kid"), std::move(*modulus), std::move(*exponent)});
  }
  return out;
}

std::expected<IdTokenClaims, std::string> verify_id_token(std::string_view token, const std::vector<SigningKey>& keys,
                                                          const TokenExpectations& expected) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::unexpected("the token is not a signed JWT of three parts");
  }
  auto header = decode_part(token.substr(0, first), "header");
  if (!header) return std::unexpected(header.error());
  auto signed_ok = check_signature(*header, token.substr(0, second), token.substr(second + 1), keys);
  if (!signed_ok) return std::unexpected(signed_ok.error());
  auto payload = decode_part(token.substr(first + 1, second - first - 1), "payload");
  if (!payload) return std::unexpected(payload.error());
  return check_claims(*payload, expected);
}

}  // namespace mendavor::oidc
