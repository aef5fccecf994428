// Standard base64 (RFC 4648 alphabet, "=" padding) for keys and sealed values kept as text.
//
// The decoder is strict: it accepts only the canonical padded form, so one value has exactly one
// text and a damaged or truncated text is refused rather than read as other bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::crypto {

// The padded standard base64 text of `bytes` (4 * ceil(n / 3) characters).
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// The bytes of a padded standard base64 text. Failure: Validation with a short description
// ("invalid length 43", "invalid byte 0x2e at offset 5", "invalid padding"); white space is not
// skipped (callers trim first when their text may carry it). Thread-safe.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The same canonical padded form, for texts a client sends, with the reason a refused text gets
// (the first fault found, scanning as the decoder reads): "Invalid symbol {byte}, offset {i}." for
// a character that may not stand where it is (white space and a misplaced "=" included),
// "Invalid input length: {n}" for a length no encoding has, "Invalid last symbol {byte}, offset
// {i}." when the unused bits of the last symbol are not zero, "Invalid padding" for missing or
// surplus "=". The empty text gives no bytes. Thread-safe.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode_with_reason(std::string_view text);

}  // namespace mendavor::crypto
