// Sealing and opening stored secrets with the integrations master key.
#include "secrets/secrets.h"

#include <array>

#include <fmt/format.h>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "storage/settings.h"

namespace mendavor::secrets {
namespace {

// Seals and opens secrets as blobs, and wraps those blobs as prefixed text for the settings table.
// The setting functions build on `encrypt_secret` and `decrypt_secret`, adding base64 and the
// setting's name as associated data. Nonce and tag add 12 + 16 = 28 bytes to each plaintext.
constexpr std::size_t kOverhead = crypto::kGcmNonceSize + crypto::kGcmTagSize;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The associated data that ties a sealed settings value to its key name.
std::string setting_binding(std::string_view setting_key) {
  // Sealing and opening must produce the same text: changing this format would make the sealed
  // settings already stored unreadable.
  return fmt::format("mendavor-setting:{}", setting_key);
}

}  // namespace

Result<std::vector<std::uint8_t>> encrypt_secret(const MasterKey& key, std::span<const std::uint8_t> plaintext,
                                                 std::span<const std::uint8_t> associated_data) {
  std::vector<std::uint8_t> blob(kOverhead + plaintext.size());
  // A window onto the front of the blob, so the random bytes land in place. A 5-byte plaintext
  // gives 33 bytes: 12 of nonce, then 21 for ciphertext and tag.
  auto nonce = std::span<std::uint8_t, crypto::kGcmNonceSize>(blob.data(), crypto::kGcmNonceSize);
  // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
  TRY(crypto::random_bytes(nonce));
  TRY(crypto::aes256gcm_seal(key, nonce, associated_data, plaintext, std::span(blob).subspan(crypto::kGcmNonceSize)));
  return blob;
}

Result<std::vector<std::uint8_t>> decrypt_secret(const MasterKey& key, std::span<const std::uint8_t> blob,
                                                 std::span<const std::uint8_t> associated_data) {
  // The fixed-size span and the `subspan` below rely on this length. Exactly 28 bytes is allowed:
  // an empty plaintext.
  if (blob.size() < kOverhead) return fail(DomainError::internal("ciphertext too short"));
  auto nonce = std::span<const std::uint8_t, crypto::kGcmNonceSize>(blob.data(), crypto::kGcmNonceSize);
  auto opened = crypto::aes256gcm_open(key, nonce, associated_data, blob.subspan(crypto::kGcmNonceSize));
  if (!opened) return fail(DomainError::internal("decrypt failed (wrong master-key or corrupt blob)"));
  return std::move(*opened);
}

bool is_sealed_setting(std::string_view stored) {
  return stored.starts_with(kSealedSettingPrefix);
}

Result<std::string> seal_setting_value(const MasterKey& key, std::string_view setting_key, std::string_view plaintext) {
  if (plaintext.empty()) return std::string();
  // Kept in a named string because `bytes_of` only points into it.
  std::string binding = setting_binding(setting_key);
  auto blob = TRY(encrypt_secret(key, bytes_of(plaintext), bytes_of(binding)));
  return std::string(kSealedSettingPrefix) + crypto::base64_encode(blob);
}

Result<std::string> open_setting_value(const MasterKey& key, std::string_view setting_key, std::string_view stored) {
  if (!is_sealed_setting(stored)) return std::string(stored);
  // Bad base64 and a failed decryption give the same message, which names the setting but not its
  // value.
  auto refused = [&] {
    return DomainError::internal(
        fmt::format("{} cannot be decrypted (wrong master-key or corrupt value)", setting_key));
  };
  auto blob = crypto::base64_decode(stored.substr(kSealedSettingPrefix.size()));
  if (!blob) return fail(refused());
  std::string binding = setting_binding(setting_key);
  auto plain = decrypt_secret(key, *blob, bytes_of(binding));
  if (!plain) return fail(refused());
  std::string text(plain->begin(), plain->end());
  // Clears the intermediate copy; the returned string is the caller's to look after.
  crypto::secure_wipe(*plain);
  return text;
}

Result<std::string> read_secret_setting(storage::Pool& pool, const MasterKey& key, std::string_view company_id,
                                        std::string_view setting_key, std::string_view fallback) {
  std::string stored = storage::get_setting(pool, company_id, setting_key, fallback);
  // The fallback takes this path too. The company is not part of the binding, so a value sealed
  // under 'default' also opens for a company that inherits it.
  return open_setting_value(key, setting_key, stored);
}

}  // namespace mendavor::secrets
