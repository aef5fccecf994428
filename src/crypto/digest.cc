// SHA-256 on OpenSSL.
#include "crypto/digest.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>

#include "crypto/random.h"

namespace mendavor::crypto {

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Only a broken crypto library gets here; a wrong digest would silently lock users out or
    // let tokens collide, so stop instead.
    std::fputs("SHA-256 is unavailable in the crypto library\n", stderr);
    std::abort();
  }
  return digest;
}

Sha256Digest sha256(std::string_view data) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

}  // namespace mendavor::crypto
