// The credentials cipher over the sealed secrets.
#include "integrations/credentials_cipher.h"

#include "secrets/secrets.h"

namespace mendavor::integrations {
namespace {

std::string reason(const DomainError& error) {
  return error.text().empty() ? error.message() : error.text();
}

}  // namespace

IntegrationResult<std::vector<std::uint8_t>> encrypt_credentials(const secrets::MasterKey& key,
                                                                 std::span<const std::uint8_t> plaintext) {
  auto blob = secrets::encrypt_secret(key, plaintext);
  if (!blob) return fail(IntegrationError::crypto("encrypt: " + reason(blob.error())));
  return std::move(*blob);
}

IntegrationResult<std::vector<std::uint8_t>> decrypt_credentials(const secrets::MasterKey& key,
                                                                 std::span<const std::uint8_t> blob) {
  auto plain = secrets::decrypt_secret(key, blob);
  if (!plain) return fail(IntegrationError::crypto(reason(plain.error())));
  return std::move(*plain);
}

}  // namespace mendavor::integrations
