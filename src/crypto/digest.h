// Message digests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mendavor::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view data);

// The SHA-256 digest of `data` as 64 lower-case hexadecimal characters. Used to store bearer
// tokens (session ids, invitation and reset tokens) as digests only.
std::string sha256_hex(std::string_view data);

}  // namespace mendavor::crypto
