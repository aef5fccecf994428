// SHA-256 on OpenSSL.
#include "crypto/digest.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>

#include "crypto/random.h"

namespace mendavor::crypto {

namespace {

// Only a broken crypto library gets here; a wrong digest would silently lock users out, let
// tokens collide or take one file for another, so stop instead.
[[noreturn]] void digest_unavailable() {
  std::fputs("SHA-256 is unavailable in the crypto library\n", stderr);
  std::abort();
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // OpenSSL also reports how many bytes it wrote; any count but 32 ends the program, so a partly
  // filled digest is never returned.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    digest_unavailable();
  }
  return digest;
}

Sha256Digest sha256(std::string_view data) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

// Defined here so that the header needs no OpenSSL types. The constructor already starts the
// digest, so add can follow at once. Copying is deleted because two copies would free the same
// context.
struct Sha256Stream::State {
  State() : context(EVP_MD_CTX_new()) {
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) digest_unavailable();
  }
  ~State() { EVP_MD_CTX_free(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  EVP_MD_CTX* context;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete; unique_ptr cannot delete an incomplete type.
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

// A moved-from stream holds no state, so neither add nor hex may be called on it until another
// stream is assigned to it.
void Sha256Stream::add(std::string_view data) {
  if (EVP_DigestUpdate(state_->context, data.data(), data.size()) != 1) digest_unavailable();
}

std::string Sha256Stream::hex() {
  Sha256Digest digest{};
  unsigned int length = 0;
  // Finalizing ends the context, hence the new init: after add("a"), hex(), add("b"), the next
  // hex() covers only "b".
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    digest_unavailable();
  }
  return to_hex(digest);
}

}  // namespace mendavor::crypto
