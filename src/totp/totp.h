// Time-based one-time passwords (RFC 6238 over RFC 4226): HMAC-SHA-1, 6 digits, 30-second steps
// from the Unix epoch, one step of tolerance either side.
//
// The check returns the time step a code matched, not just yes or no: a code stays valid for up
// to 90 seconds, so the caller stores the last step it accepted per user and passes it back, and
// a code of that step or an older one is refused (no replay).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"

namespace mendavor::totp {

inline constexpr int kDigits = 6;
inline constexpr std::int64_t kStepSeconds = 30;
inline constexpr std::int64_t kSkewSteps = 1;    // steps accepted before and after the current one
inline constexpr std::size_t kSecretBytes = 20;  // 160 bits, the HMAC-SHA-1 block's natural key size
inline constexpr std::size_t kMinKeyBytes = 16;  // 128 bits, RFC 4226's floor

using Secret = std::array<std::uint8_t, kSecretBytes>;

// A new shared secret from the operating system's random source (crypto/random.h). Failure:
// Internal when the generator fails. The caller owns the bytes and must not log them.
// Thread-safe.
Result<Secret> new_secret();

// The TOTP time step of `time`: whole seconds since the Unix epoch divided by 30, rounded down.
std::int64_t time_step(clock::TimePoint time);

// Refuses a key shorter than 16 bytes with Internal "TOTP error: " and the reason.
Result<void> check_key(std::span<const std::uint8_t> key);

// The code of time step `step` (>= 0): HMAC-SHA-1 of the key over the step as 8 bytes big-endian,
// dynamic truncation to 31 bits, modulo 1,000,000, six decimal digits with leading zeros.
// Failure: Internal "TOTP error: ..." for a key refused by check_key or a failing HMAC.
// Thread-safe.
Result<std::string> totp_code(std::span<const std::uint8_t> key, std::int64_t step);

// Checks `code`, exactly as sent (no trimming), against the secret in its stored base32 text,
// for the steps T-1, T and T+1 of clock::now(), each compared in constant time.
//
// `last_used_step` is the step of the last code the caller accepted for this secret; steps at or
// before it never match. Success: the matched step (the earliest of the three that matched and is
// newer than `last_used_step`), which the caller stores as the new last used step; std::nullopt
// when nothing matched. Failure: Internal "Invalid TOTP secret" when the text is not base32
// (upper case, unpadded); Internal "TOTP error: ..." when the key is refused. The decoded key is
// wiped before return. Thread-safe.
Result<std::optional<std::int64_t>> verify_totp_code(std::string_view secret_text, std::string_view code,
                                                     std::optional<std::int64_t> last_used_step = std::nullopt);

}  // namespace mendavor::totp
