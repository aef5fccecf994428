// AES-256-GCM authenticated encryption (NIST SP 800-38D) with a 96-bit nonce and a 128-bit tag.
//
// The sealed form is the ciphertext (as long as the plaintext) followed by the 16-byte tag. The
// caller chooses the nonce and must never use one twice under the same key: draw it from
// random.h for every message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace mendavor::crypto {

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

using Aes256Key = std::span<const std::uint8_t, kAes256KeySize>;
using GcmNonce = std::span<const std::uint8_t, kGcmNonceSize>;

// Encrypts `plaintext` with `aad` as associated data into `out`, which must be exactly
// plaintext.size() + 16 bytes. Failure: Internal with the cipher's description (a message longer
// than GCM allows, a failing crypto library). Thread-safe.
Result<void> aes256gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                            std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out);
Result<std::vector<std::uint8_t>> aes256gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                                 std::span<const std::uint8_t> plaintext);

// Decrypts and verifies ciphertext-and-tag `sealed` (at least 16 bytes) into `out`, which must be
// exactly sealed.size() - 16 bytes. A tag that does not verify (wrong key or nonce, altered
// ciphertext, tag or associated data) fails with AuthFailed "authentication failed", and `out` is
// zeroed: unauthenticated plaintext is never handed out. Other faults are Internal. Thread-safe.
Result<void> aes256gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                            std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out);
Result<std::vector<std::uint8_t>> aes256gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                                 std::span<const std::uint8_t> sealed);

// Overwrites `bytes` with zeros in a way the compiler cannot drop (for keys after use).
void secure_wipe(std::span<std::uint8_t> bytes);

}  // namespace mendavor::crypto
