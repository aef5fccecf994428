// RS256 signature checks (RSASSA-PKCS1-v1_5 with SHA-256, RFC 7518 section 3.3) under an RSA
// public key given by its modulus and exponent, as a JSON Web Key carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace mendavor::crypto {

// The RSA key sizes accepted: smaller keys are forgeable in practice, larger ones only cost time.
inline constexpr std::size_t kMinRsaModulusBits = 2048;
inline constexpr std::size_t kMaxRsaModulusBits = 8192;

// Whether `signature` is a valid RS256 signature of `message` under the key (`modulus`,
// `exponent`: big-endian unsigned bytes, leading zero bytes allowed). A signature of the wrong
// length is simply not valid. Failure: Validation "RSA key of {n} bits is outside 2048..8192",
// Validation "RSA exponent is not usable" (even, or below 3), Internal when OpenSSL cannot build
// the key. Thread-safe.
Result<bool> verify_rs256(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent,
                          std::string_view message, std::span<const std::uint8_t> signature);

}  // namespace mendavor::crypto
