// Base32 (RFC 4648 alphabet "A".."Z", "2".."7") without padding: the text form of TOTP secrets.
//
// Only the upper-case, unpadded, canonical form is read, so a stored secret has exactly one text
// and a damaged one is refused instead of being read as another key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::totp {

// The unpadded upper-case base32 text of `bytes`: ceil(8 * n / 5) characters (20 bytes give 32).
// Thread-safe.
std::string base32_encode(std::span<const std::uint8_t> bytes);

// The bytes of an unpadded upper-case base32 text. Failure (Validation), first found wins:
//   a byte outside "A".."Z" and "2".."7" ("=", lower case and non-ASCII included):
//     "invalid byte 0x3d at offset 32"
//   a length no byte count encodes to (1, 3 or 6 modulo 8): "invalid length 9"
//   unused low bits of the last character that are not zero: "non-zero trailing bits"
// White space is not skipped. Thread-safe.
Result<std::vector<std::uint8_t>> base32_decode(std::string_view text);

}  // namespace mendavor::totp
