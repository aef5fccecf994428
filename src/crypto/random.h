// Random bytes and identifiers from the operating system's generator (OpenSSL RAND_bytes).
//
// Every secret and every identifier of the program comes from here: no other source of randomness
// is used for them. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace mendavor::crypto {

// Fills `out` with cryptographically strong random bytes. Fails (Internal) only when the
// generator cannot be seeded; callers must not fall back to anything weaker.
Result<void> random_bytes(std::span<std::uint8_t> out);
Result<std::vector<std::uint8_t>> random_bytes(std::size_t count);

// A random version-4 UUID (RFC 4122 variant) in the 36-character lower-case hyphenated form
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
Result<std::string> new_uuid_v4();

// The same, as 32 lower-case hexadecimal characters without hyphens.
Result<std::string> new_uuid_v4_simple();

// Lower-case hexadecimal text of `bytes`.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace mendavor::crypto
