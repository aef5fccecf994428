// Unpadded base64url (RFC 4648 section 5, the URL- and file-safe alphabet without "=" padding),
// the encoding of JSON Web Tokens, JSON Web Keys and PKCE values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::crypto {

// The unpadded base64url text of `bytes` (ceil(4n / 3) characters). Thread-safe.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// The bytes of an unpadded base64url text; nullopt for a character outside the alphabet (padding
// included), a length no encoding has (4k + 1), or unused trailing bits that are not zero, so one
// value has exactly one text. Thread-safe.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace mendavor::crypto
