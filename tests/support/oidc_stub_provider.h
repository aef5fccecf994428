// A stub OpenID Connect provider on 127.0.0.1 for tests of the sign-on: discovery document, key
// set and token endpoint, with ID tokens signed by an RSA key made here with OpenSSL.
//
// The token endpoint behaves like a strict provider: it wants a POST with the client's HTTP basic
// credentials, grant_type=authorization_code, a code it issued (once) and the PKCE verifier whose
// S256 challenge was registered with that code; anything else gets an OAuth error answer.
//
//   OidcStubProvider provider("client-1", "s3cret");
//   provider.issue_code("code-1", challenge_from_login_location, claims);
//   ... GET /api/v1/oauth/callback?code=code-1&state=...
//
// Served by a StubHttpServer: one thread, one connection at a time; every request is recorded.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/base64.h"
#include "crypto/base64url.h"
#include "crypto/digest.h"
#include "json/json.h"
#include "support/stub_http_server.h"

namespace mendavor::testing {

// An RSA key pair of the test, able to sign RS256 tokens and to show itself as a JSON Web Key.
class RsaTestKey {
 public:
  explicit RsaTestKey(std::string kid, unsigned bits = 2048) : kid_(std::move(kid)) {
    key_.reset(EVP_RSA_gen(bits));
    if (!key_) throw std::runtime_error("EVP_RSA_gen failed");
  }
  // One key per name for the whole test program: making a key takes a while.
  static const RsaTestKey& shared(const std::string& kid) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RsaTestKey>> keys;
    std::lock_guard lock(mutex);
    auto& key = keys[kid];
    if (!key) key = std::make_unique<RsaTestKey>(kid);
    return *key;
  }

  const std::string& kid() const { return kid_; }

  json::Value jwk() const {
    json::Value key = json::Value::object();
    key.set("kty", "RSA");
    key.set("kid", kid_);
    key.set("use", "sig");
    key.set("alg", "RS256");
    key.set("n", crypto::base64url_encode(big_endian("n")));
    key.set("e", crypto::base64url_encode(big_endian("e")));
    return key;
  }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
      throw std::runtime_error("signing failed");
    }
    std::string signature(length, '\0');
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    signature.resize(length);
    return signature;
  }

  // A compact JWS of `claims` with the header {"alg": alg, "typ": "JWT", "kid": kid}; the signature
  // is RS256 whatever `alg` says, so a test can lie about the algorithm.
  std::string token(const json::Value& claims, std::string_view alg = "RS256",
                    std::optional<std::string> kid = std::nullopt) const {
    json::Value header = json::Value::object();
    header.set("alg", alg);
    header.set("typ", "JWT");
    header.set("kid", kid.value_or(kid_));
    std::string input = crypto::base64url_encode(text(header)) + "." + crypto::base64url_encode(text(claims));
    return input + "." + crypto::base64url_encode(sign(input));
  }

  static std::string text(const json::Value& value) {
    json::Writer writer;
    writer.value(value);
    return std::move(writer).take();
  }

 private:
  std::vector<std::uint8_t> big_endian(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key_.get(), name, &bn);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
  }

  std::string kid_;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

// The percent-decoded pairs of a form body or query string.
inline std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text) {
  auto decode = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out.push_back(' ');
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    std::size_t eq = pair.find('=');
    pairs.emplace_back(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

inline std::optional<std::string> form_value(std::string_view text, std::string_view name) {
  for (auto& [k, v] : decode_form(text)) {
    if (k == name) return v;
  }
  return std::nullopt;
}

class OidcStubProvider {
 public:
  // What the token endpoint answers for an issued code: the claims to sign, or a whole ID token
  // as given, or no ID token at all.
  struct Grant {
    std::string challenge;
    std::optional<json::Value> claims;
    std::optional<std::string> raw_id_token;
    // Put into the signed claims as `nonce`, as a provider echoes the one of the login; none when absent.
    std::optional<std::string> nonce;
  };

  OidcStubProvider(std::string client_id, std::string client_secret, const RsaTestKey& key)
      : client_id_(std::move(client_id)), client_secret_(std::move(client_secret)), key_(&key) {}

  // The issuer address: "http://127.0.0.1:<port>" (the discovery document names it so).
  std::string issuer() const { return server_.url(); }
  const std::string& client_id() const { return client_id_; }
  const RsaTestKey& key() const { return *key_; }

  // Changes the issuer the discovery document names (for a document that names another).
  void set_document_issuer(std::string issuer) {
    std::lock_guard lock(mutex_);
    document_issuer_ = std::move(issuer);
  }

  // Claims every test token starts from: iss, aud, sub, exp an hour ahead.
  json::Value base_claims(std::string subject = "subject-1") const {
    json::Value claims = json::Value::object();
    claims.set("iss", issuer());
    claims.set("aud", client_id_);
    claims.set("sub", std::move(subject));
    claims.set("iat", static_cast<std::int64_t>(::time(nullptr)));
    claims.set("exp", static_cast<std::int64_t>(::time(nullptr)) + 3600);
    return claims;
  }

  void issue_code(std::string code, Grant grant) {
    std::lock_guard lock(mutex_);
    grants_[std::move(code)] = std::move(grant);
  }

  std::vector<StubRequest> requests() const { return server_.requests(); }
  std::size_t request_count() const { return server_.requests().size(); }

 private:
  using Answer = StubReply;

  static Answer json_reply(int status, std::string body) {
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
  }

  static Answer oauth_error(int status, std::string_view error) {
    json::Value body = json::Value::object();
    body.set("error", error);
    return json_reply(status, RsaTestKey::text(body));
  }

  Answer answer(const StubRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/.well-known/openid-configuration") {
      json::Value doc = json::Value::object();
      doc.set("issuer", document_issuer_.value_or(issuer()));
      doc.set("authorization_endpoint", issuer() + "/authorize");
      doc.set("token_endpoint", issuer() + "/token");
      doc.set("jwks_uri", issuer() + "/jwks");
      doc.set("response_types_supported", json::Value(json::Value::Array{"code"}));
      return json_reply(200, RsaTestKey::text(doc));
    }
    if (request.method == "GET" && path == "/jwks") {
      json::Value keys = json::Value::array();
      keys.push_back(key_->jwk());
      json::Value doc = json::Value::object();
      doc.set("keys", std::move(keys));
      return json_reply(200, RsaTestKey::text(doc));
    }
    if (request.method == "POST" && path == "/token") return token(request);
    return json_reply(404, "{}");
  }

  // Called under mutex_.
  Answer token(const StubRequest& request) {
    const std::string expected = "Basic " + crypto::base64_encode(client_id_ + ":" + client_secret_);
    if (request.header("authorization") != expected) return oauth_error(401, "invalid_client");
    if (form_value(request.body, "client_secret")) return oauth_error(400, "invalid_request");
    if (form_value(request.body, "grant_type") != std::optional<std::string>("authorization_code")) {
      return oauth_error(400, "unsupported_grant_type");
    }
    auto code = form_value(request.body, "code");
    auto found = code ? grants_.find(*code) : grants_.end();
    if (found == grants_.end()) return oauth_error(400, "invalid_grant");
    Grant grant = std::move(found->second);
    grants_.erase(found);  // a code is good for one exchange
    auto verifier = form_value(request.body, "code_verifier");
    const crypto::Sha256Digest digest = crypto::sha256(verifier.value_or(""));
    if (!verifier || crypto::base64url_encode(digest) != grant.challenge) return oauth_error(400, "invalid_grant");

    json::Value body = json::Value::object();
    body.set("access_token", "access-" + *code);
    body.set("token_type", "Bearer");
    body.set("expires_in", 300);
    if (grant.raw_id_token) {
      body.set("id_token", *grant.raw_id_token);
    } else if (grant.claims) {
      json::Value claims = *grant.claims;
      if (grant.nonce) claims.set("nonce", *grant.nonce);
      body.set("id_token", key_->token(claims));
    }
    return json_reply(200, RsaTestKey::text(body));
  }

  const std::string client_id_;
  const std::string client_secret_;
  const RsaTestKey* key_;
  mutable std::mutex mutex_;
  std::map<std::string, Grant> grants_;         // guarded by mutex_
  std::optional<std::string> document_issuer_;  // guarded by mutex_
  // Last: it serves from its own thread until it is destroyed, before the members it reads.
  StubHttpServer server_{[this](const StubRequest& request) { return answer(request); }};
};

}  // namespace mendavor::testing
