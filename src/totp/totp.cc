// TOTP codes on OpenSSL's HMAC-SHA-1.
#include "totp/totp.h"

#include <climits>
#include <vector>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/random.h"
#include "totp/base32.h"

namespace mendavor::totp {
namespace {

// Overwrites a decoded key when it goes out of scope, so the secret does not linger in freed
// memory.
class KeyWipe {
 public:
  explicit KeyWipe(std::vector<std::uint8_t>& key) : key_(key) {}
  ~KeyWipe() { OPENSSL_cleanse(key_.data(), key_.size()); }
  KeyWipe(const KeyWipe&) = delete;
  KeyWipe& operator=(const KeyWipe&) = delete;

 private:
  std::vector<std::uint8_t>& key_;
};

}  // namespace

Result<Secret> new_secret() {
  Secret secret{};
  TRY(crypto::random_bytes(secret));
  return secret;
}

std::int64_t time_step(clock::TimePoint time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  const std::int64_t step = seconds / kStepSeconds;
  return (seconds % kStepSeconds < 0) ? step - 1 : step;  // round down before the epoch too
}

Result<void> check_key(std::span<const std::uint8_t> key) {
  if (key.size() < kMinKeyBytes) {
    return fail(DomainError::internal(
        fmt::format("TOTP error: the secret has {} bits, at least {} are needed", key.size() * 8, kMinKeyBytes * 8)));
  }
  return {};
}

Result<std::string> totp_code(std::span<const std::uint8_t> key, std::int64_t step) {
  TRY(check_key(key));
  if (key.size() > INT_MAX) return fail(DomainError::internal("TOTP error: the secret is too long"));

  std::array<std::uint8_t, 8> counter{};
  auto value = static_cast<std::uint64_t>(step);
  for (int i = 7; i >= 0; --i, value >>= 8) counter[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);

  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_size = 0;
  if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter.data(), counter.size(), mac.data(),
           &mac_size) == nullptr ||
      mac_size != 20) {
    return fail(DomainError::internal("TOTP error: HMAC-SHA-1 failed"));
  }

  const unsigned offset = mac[19] & 0x0F;
  const std::uint32_t truncated = (std::uint32_t{mac[offset]} & 0x7F) << 24 | std::uint32_t{mac[offset + 1]} << 16 |
                                  std::uint32_t{mac[offset + 2]} << 8 | std::uint32_t{mac[offset + 3]};
  OPENSSL_cleanse(mac.data(), mac.size());
  return fmt::format("{:06}", truncated % 1'000'000);
}

Result<std::optional<std::int64_t>> verify_totp_code(std::string_view secret_text, std::string_view code,
                                                     std::optional<std::int64_t> last_used_step) {
  auto key = base32_decode(secret_text);
  if (!key) return fail(DomainError::internal("Invalid TOTP secret"));
  KeyWipe wipe(*key);
  TRY(check_key(*key));

  const std::int64_t current = time_step(clock::now());
  std::optional<std::int64_t> matched;
  // All three steps are computed and compared whatever matched first, so the time taken does not
  // tell which step (if any) was right. The length of a code is no secret.
  for (std::int64_t step = current - kSkewSteps; step <= current + kSkewSteps; ++step) {
    if (step < 0) continue;
    const std::string expected = TRY(totp_code(*key, step));
    const bool equal =
        code.size() == expected.size() && CRYPTO_memcmp(code.data(), expected.data(), expected.size()) == 0;
    const bool unused = !last_used_step || step > *last_used_step;
    if (equal && unused && !matched) matched = step;
  }
  return matched;
}

}  // namespace mendavor::totp
