// The OpenID Connect client against a stub provider on 127.0.0.1: discovery, the authorization
// address, the token request and what each failure says.
#include "oidc/oidc_client.h"

#include <gtest/gtest.h>

#include "crypto/base64url.h"
#include "crypto/digest.h"
#include "support/oidc_stub_provider.h"

namespace mendavor::oidc {
namespace {

using mendavor::testing::form_value;
using mendavor::testing::OidcStubProvider;
using mendavor::testing::RsaTestKey;

class OidcClientTest : public ::testing::Test {
 protected:
  OidcStubProvider provider_{"client-1", "s3cret", RsaTestKey::shared("key-a")};
};

TEST_F(OidcClientTest, AddressesThatDoNotParseAreRefusedBeforeTheIssuerIsAsked) {
  struct Case {
    std::string issuer;
    std::string redirect;
    std::string error;
  };
  const Case cases[] = {
      {provider_.issuer(), "/api/v1/oauth/callback", "Invalid redirect URI: relative URL without a base"},
      {"127.0.0.1/realm", "http://localhost/cb", "Invalid issuer URL: relative URL without a base"},
      {"http://", "/cb", "Invalid issuer URL: empty host"},
      {provider_.issuer(), "http://localhost:0x50/cb", "Invalid redirect URI: invalid port number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.issuer + " " + c.redirect);
    auto client = build_oidc_client(c.issuer, "client-1", "s3cret", c.redirect);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), c.error);
  }
  EXPECT_EQ(provider_.request_count(), 0u);
}

TEST_F(OidcClientTest, DiscoveryFailuresAreNamedAsSuch) {
  auto unreachable = build_oidc_client("http://127.0.0.1:1", "client-1", "s3cret", "http://localhost/cb");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("OIDC discovery error: cannot fetch the discovery document: "))
      << unreachable.error();

  auto plain_http = build_oidc_client("http://login.example.test", "client-1", "s3cret", "http://localhost/cb");
  ASSERT_FALSE(plain_http);
  EXPECT_TRUE(plain_http.error().starts_with("OIDC discovery error: ")) << plain_http.error();

  auto missing = build_oidc_client(provider_.issuer() + "/nowhere", "client-1", "s3cret", "http://localhost/cb");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "OIDC discovery error: the discovery document answered with status 404");
  EXPECT_EQ(provider_.requests().back().target, "/nowhere/.well-known/openid-configuration");

  provider_.set_document_issuer("https://elsewhere.test");
  auto other = build_oidc_client(provider_.issuer(), "client-1", "s3cret", "http://localhost/cb");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "OIDC discovery error: the discovery document names issuer `https://elsewhere.test`, not `" +
                               provider_.issuer() + "`");
}

TEST_F(OidcClientTest, BuildsWithTheNormalisedRedirectAndAFreshPkcePair) {
  auto first = build_oidc_client(provider_.issuer(), "client-1", "s3cret", "HTTP://LOCALHOST:80/cb");
  ASSERT_TRUE(first) << first.error();
  auto second = build_oidc_client(provider_.issuer(), "client-1", "s3cret", "HTTP://LOCALHOST:80/cb");
  ASSERT_TRUE(second) << second.error();

  EXPECT_EQ(first->redirect_uri(), "http://localhost/cb");
  EXPECT_EQ(first->metadata().token_endpoint, provider_.issuer() + "/token");
  EXPECT_EQ(first->pkce().verifier.size(), 43u);
  EXPECT_EQ(first->pkce().challenge, crypto::base64url_encode(crypto::sha256(first->pkce().verifier)));
  EXPECT_NE(first->pkce().verifier, second->pkce().verifier);
  EXPECT_NE(first->pkce().challenge, second->pkce().challenge);

  // Each build asks again: discovery, then the key set.
  auto seen = provider_.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/.well-known/openid-configuration");
  EXPECT_EQ(seen[1].target, "/jwks");
  EXPECT_EQ(seen[2].target, "/.well-known/openid-configuration");

  EXPECT_EQ(first->authorization_url("openid email", "stub|s-1"),
            provider_.issuer() +
                "/authorize?response_type=code&client_id=client-1&redirect_uri=http%3A%2F%2Flocalhost%2Fcb"
                "&code_challenge=" +
                first->pkce().challenge +
                "&code_challenge_method=S256&scope=openid+email&state=stub%7Cs-1&nonce=" + first->nonce());
  EXPECT_EQ(first->nonce().size(), 43u);
  EXPECT_NE(first->nonce(), second->nonce());
}

TEST_F(OidcClientTest, TheTokenRequestCarriesBasicCredentialsAndTheVerifier) {
  auto client = build_oidc_client(provider_.issuer(), "client-1", "s3cret", "http://localhost/cb");
  ASSERT_TRUE(client) << client.error();
  provider_.issue_code("code-1", {.challenge = client->pkce().challenge, .claims = provider_.base_claims()});

  auto wrong_verifier = client->exchange_code("code-1", "not-the-verifier");
  ASSERT_FALSE(wrong_verifier);
  EXPECT_EQ(wrong_verifier.error(), "the token endpoint refused (400): invalid_grant");

  provider_.issue_code(
      "code-2", {.challenge = client->pkce().challenge, .claims = provider_.base_claims(), .nonce = client->nonce()});
  auto tokens = client->exchange_code("code-2", client->pkce().verifier);
  ASSERT_TRUE(tokens) << tokens.error();
  ASSERT_TRUE(tokens->id_token);
  auto claims = client->verify(*tokens->id_token, clock::now(), client->nonce());
  ASSERT_TRUE(claims) << claims.error();
  EXPECT_EQ(claims->subject, "subject-1");

  const auto request = provider_.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("accept"), "application/json");
  EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.body, "grant_type=authorization_code&code=code-2&code_verifier=" + client->pkce().verifier +
                              "&redirect_uri=http%3A%2F%2Flocalhost%2Fcb");
  EXPECT_EQ(form_value(request.body, "client_id"), std::nullopt);

  auto wrong_secret = build_oidc_client(provider_.issuer(), "client-1", "guessed", "http://localhost/cb");
  ASSERT_TRUE(wrong_secret);
  provider_.issue_code("code-3", {.challenge = wrong_secret->pkce().challenge, .claims = provider_.base_claims()});
  auto refused = wrong_secret->exchange_code("code-3", wrong_secret->pkce().verifier);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the token endpoint refused (401): invalid_client");
}

}  // namespace
}  // namespace mendavor::oidc
