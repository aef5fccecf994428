// The ID-token checks: every check refuses its own kind of bad token, and a good token gives its
// claims.
#include "oidc/id_token.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/base64url.h"
#include "support/oidc_stub_provider.h"

namespace mendavor::oidc {
namespace {

using mendavor::testing::RsaTestKey;

constexpr std::string_view kIssuer = "https://login.example.test/realm";
constexpr std::string_view kClient = "mendavor";
constexpr std::string_view kNonce = "Vq3kW9pXc2Lr8TnY5bDf1HsJ7mQa4ZeU6oGiR0wKxEy";

std::string key_set_of(std::initializer_list<const RsaTestKey*> keys) {
  json::Value array = json::Value::array();
  for (const RsaTestKey* key : keys) array.push_back(key->jwk());
  json::Value doc = json::Value::object();
  doc.set("keys", std::move(array));
  return RsaTestKey::text(doc);
}

json::Value good_claims() {
  const auto now = static_cast<std::int64_t>(::time(nullptr));
  json::Value claims = json::Value::object();
  claims.set("iss", kIssuer);
  claims.set("aud", kClient);
  claims.set("sub", "248289761001");
  claims.set("exp", now + 600);
  claims.set("iat", now);
  claims.set("email", "jan@example.test");
  claims.set("name", "Jan de Vries");
  claims.set("nonce", kNonce);
  return claims;
}

std::vector<SigningKey> keys_of(const RsaTestKey& key) {
  auto keys = parse_key_set(key_set_of({&key}));
  EXPECT_TRUE(keys) << keys.error();
  return keys.value_or(std::vector<SigningKey>{});
}

std::expected<IdTokenClaims, std::string> check(std::string_view token, const std::vector<SigningKey>& keys) {
  return verify_id_token(
      token, keys, TokenExpectations{std::string(kIssuer), std::string(kClient), clock::now(), std::string(kNonce)});
}

TEST(IdTokenTest, AGoodTokenGivesItsClaims) {
  const RsaTestKey& key = RsaTestKey::shared("key-a");
  auto claims = check(key.token(good_claims()), keys_of(key));
  ASSERT_TRUE(claims) << claims.error();
  EXPECT_EQ(claims->subject, "248289761001");
  EXPECT_EQ(claims->email, "jan@example.test");
  EXPECT_EQ(claims->name, "Jan de Vries");
  EXPECT_EQ(claims->preferred_username, std::nullopt);
}

struct TokenCase {
  std::string_view name;
  std::function<std::string(const RsaTestKey& key, const RsaTestKey& other)> token;
  std::string_view error;  // empty: accepted
};

json::Value with(json::Value claims, std::string key, json::Value value) {
  claims.set(std::move(key), std::move(value));
  return claims;
}

json::Value without(json::Value claims, std::string_view key) {
  auto& members = claims.as_object();
  std::erase_if(members, [&](const json::Value::Member& m) { return m.first == key; });
  return claims;
}

std::string unsigned_token(const json::Value& header, const json::Value& claims, std::string_view signature) {
  return crypto::base64url_encode(RsaTestKey::text(header)) + "." + crypto::base64url_encode(RsaTestKey::text(claims)) +
         "." + std::string(signature);
}

TEST(IdTokenTest, EachCheckRefusesItsBadToken) {
  const auto now = static_cast<std::int64_t>(::time(nullptr));
  const TokenCase cases[] = {
      {"alg none",
       [](const RsaTestKey&, const RsaTestKey&) {
         json::Value header = json::Value::object();
         header.set("alg", "none");
         return unsigned_token(header, good_claims(), "");
       },
       "signature algorithm `none` is not accepted"},
      {"alg HS256", [](const RsaTestKey& key, const RsaTestKey&) { return key.token(good_claims(), "HS256"); },
       "signature algorithm `HS256` is not accepted"},
      {"signed by another key under the provider's kid",
       [](const RsaTestKey& key, const RsaTestKey& other) { return other.token(good_claims(), "RS256", key.kid()); },
       "the signature does not verify"},
      {"unknown kid", [](const RsaTestKey&, const RsaTestKey& other) { return other.token(good_claims()); },
       "no signing key with kid `key-b` in the provider's key set"},
      {"payload changed after signing",
       [](const RsaTestKey& key, const RsaTestKey&) {
         std::string token = key.token(good_claims());
         const std::size_t first = token.find('.');
         const std::size_t second = token.find('.', first + 1);
         std::string forged = crypto::base64url_encode(RsaTestKey::text(with(good_claims(), "sub", "admin")));
         return token.substr(0, first + 1) + forged + token.substr(second);
       },
       "the signature does not verify"},
      {"two parts", [](const RsaTestKey&, const RsaTestKey&) { return std::string("abc.def"); },
       "the token is not a signed JWT of three parts"},
      {"other issuer",
       [](const RsaTestKey& key, const RsaTestKey&) {
         return key.token(with(good_claims(), "iss", "https://evil.test"));
       },
       "issuer `https://evil.test` is not the provider's `https://login.example.test/realm`"},
      {"other audience",
       [](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "aud", "another-app")); },
       "the token is not meant for this client (`aud`)"},
      {"several audiences without azp",
       [](const RsaTestKey& key, const RsaTestKey&) {
         return key.token(with(good_claims(), "aud", json::Value(json::Value::Array{"mendavor", "other"})));
       },
       "the token's authorized party (`azp`) is not this client"},
      {"several audiences with azp",
       [](const RsaTestKey& key, const RsaTestKey&) {
         return key.token(
             with(with(good_claims(), "aud", json::Value(json::Value::Array{"other", "mendavor"})), "azp", "mendavor"));
       },
       ""},
      {"azp of another client",
       [](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "azp", "another-app")); },
       "the token's authorized party (`azp`) is not this client"},
      {"expired beyond the leeway",
       [now](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "exp", now - 61)); },
       "the token has expired"},
      {"expired within the leeway",
       [now](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "exp", now - 30)); }, ""},
      {"no exp", [](const RsaTestKey& key, const RsaTestKey&) { return key.token(without(good_claims(), "exp")); },
       "the token has no readable `exp` claim"},
      {"no nonce", [](const RsaTestKey& key, const RsaTestKey&) { return key.token(without(good_claims(), "nonce")); },
       "the token has no `nonce` claim"},
      {"another sign-in's nonce",
       [](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "nonce", "n-0S6_WzA2Mj")); },
       "the token's `nonce` is not this sign-in's"},
      {"a nonce that is not a string",
       [](const RsaTestKey& key, const RsaTestKey&) { return key.token(with(good_claims(), "nonce", 42)); },
       "the token has no `nonce` claim"},
      {"no subject", [](const RsaTestKey& key, const RsaTestKey&) { return key.token(without(good_claims(), "sub")); },
       "the token has no `sub` claim"},
  };
  const RsaTestKey& key = RsaTestKey::shared("key-a");
  const RsaTestKey& other = RsaTestKey::shared("key-b");
  const auto keys = keys_of(key);
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto claims = check(c.token(key, other), keys);
    if (c.error.empty()) {
      EXPECT_TRUE(claims) << claims.error();
    } else {
      ASSERT_FALSE(claims);
      EXPECT_EQ(claims.error(), c.error);
    }
  }
}

TEST(IdTokenTest, KeySetKeepsOnlyRsaSigningKeys) {
  const RsaTestKey& key = RsaTestKey::shared("key-a");
  json::Value rsa = key.jwk();
  json::Value encryption = key.jwk();
  encryption.set("use", "enc");
  json::Value ec = json::Value::object();
  ec.set("kty", "EC");
  ec.set("crv", "P-256");
  json::Value broken = key.jwk();
  broken.set("n", "not base64url!");
  json::Value doc = json::Value::object();
  doc.set("keys", json::Value(json::Value::Array{rsa, encryption, ec, broken}));
  auto keys = parse_key_set(RsaTestKey::text(doc));
  ASSERT_TRUE(keys) << keys.error();
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_EQ(keys->front().kid, "key-a");

  EXPECT_EQ(parse_key_set("[]").error(), "key set is not a JSON object");
  EXPECT_EQ(parse_key_set("{}").error(), "key set has no `keys` array");
  json::Value many = json::Value::object();
  many.set("keys", json::Value(json::Value::Array(kMaxSigningKeys + 1, rsa)));
  EXPECT_EQ(parse_key_set(RsaTestKey::text(many)).error(), "key set holds more than 64 keys");
}

TEST(IdTokenTest, ATokenWithoutKidIsTriedAgainstEveryKey) {
  const RsaTestKey& key = RsaTestKey::shared("key-a");
  const RsaTestKey& other = RsaTestKey::shared("key-b");
  auto keys = parse_key_set(key_set_of({&other, &key}));
  ASSERT_TRUE(keys);
  // A header without kid: made by hand.
  json::Value header = json::Value::object();
  header.set("alg", "RS256");
  std::string input = crypto::base64url_encode(RsaTestKey::text(header)) + "." +
                      crypto::base64url_encode(RsaTestKey::text(good_claims()));
  std::string token = input + "." + crypto::base64url_encode(key.sign(input));
  EXPECT_TRUE(check(token, *keys));
  EXPECT_EQ(check(token, keys_of(other)).error(), "the signature does not verify");
}

// A 1024-bit key can be factored by a determined attacker: its signatures count for nothing.
TEST(IdTokenTest, AKeyUnder2048BitsIsNotTrusted) {
  RsaTestKey small("small", 1024);
  EXPECT_EQ(check(small.token(good_claims()), keys_of(small)).error(), "the signature does not verify");
}

}  // namespace
}  // namespace mendavor::oidc
