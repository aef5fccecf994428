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
// One thread, one connection at a time; every request is recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "crypto/base64.h"
#include "crypto/base64url.h"
#include "crypto/digest.h"
#include "json/json.h"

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

struct StubProviderRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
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
  };

  OidcStubProvider(std::string client_id, std::string client_secret, const RsaTestKey& key)
      : client_id_(std::move(client_id)), client_secret_(std::move(client_secret)), key_(&key) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }
  ~OidcStubProvider() {
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  OidcStubProvider(const OidcStubProvider&) = delete;
  OidcStubProvider& operator=(const OidcStubProvider&) = delete;

  // The issuer address: "http://127.0.0.1:<port>" (the discovery document names it so).
  std::string issuer() const { return "http://127.0.0.1:" + std::to_string(port_); }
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

  std::vector<StubProviderRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  struct Answer {
    int status = 200;
    std::string body;
  };

  static Answer oauth_error(int status, std::string_view error) {
    json::Value body = json::Value::object();
    body.set("error", error);
    return {status, RsaTestKey::text(body)};
  }

  Answer answer(const StubProviderRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/.well-known/openid-configuration") {
      json::Value doc = json::Value::object();
      doc.set("issuer", document_issuer_.value_or(issuer()));
      doc.set("authorization_endpoint", issuer() + "/authorize");
      doc.set("token_endpoint", issuer() + "/token");
      doc.set("jwks_uri", issuer() + "/jwks");
      doc.set("response_types_supported", json::Value(json::Value::Array{"code"}));
      return {200, RsaTestKey::text(doc)};
    }
    if (request.method == "GET" && path == "/jwks") {
      json::Value keys = json::Value::array();
      keys.push_back(key_->jwk());
      json::Value doc = json::Value::object();
      doc.set("keys", std::move(keys));
      return {200, RsaTestKey::text(doc)};
    }
    if (request.method == "POST" && path == "/token") return token(request);
    return {404, "{}"};
  }

  // Called under mutex_.
  Answer token(const StubProviderRequest& request) {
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
      body.set("id_token", key_->token(*grant.claims));
    }
    return {200, RsaTestKey::text(body)};
  }

  bool wait_readable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) return false;
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0) return true;
    }
  }

  std::optional<StubProviderRequest> read_request(int fd) {
    std::string data;
    std::size_t head_end = std::string::npos;
    auto fill = [&]() {
      if (!wait_readable(fd)) return false;
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      return true;
    };
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    StubProviderRequest request;
    std::string_view head(data.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t first = line.find(' ');
    std::size_t second = line.find(' ', first + 1);
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    std::size_t content_length = 0;
    while (line_end != std::string_view::npos) {
      head.remove_prefix(line_end + 2);
      line_end = head.find("\r\n");
      std::string_view header = head.substr(0, line_end);
      std::size_t colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(header.substr(0, colon));
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string_view value = header.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name == "content-length") content_length = std::stoul(std::string(value));
      request.headers.emplace_back(std::move(name), std::string(value));
    }
    while (data.size() < head_end + 4 + content_length) {
      if (!fill()) return std::nullopt;
    }
    request.body = data.substr(head_end + 4, content_length);
    return request;
  }

  void serve() {
    while (wait_readable(listener_)) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (auto request = read_request(fd)) {
        Answer reply = answer(*request);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(std::move(*request));
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                          " Stub\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        for (std::size_t sent = 0; sent < out.size();) {
          ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      }
      ::close(fd);
    }
  }

  const std::string client_id_;
  const std::string client_secret_;
  const RsaTestKey* key_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Grant> grants_;              // guarded by mutex_
  std::optional<std::string> document_issuer_;       // guarded by mutex_
  std::vector<StubProviderRequest> requests_;        // guarded by mutex_
};

}  // namespace mendavor::testing
