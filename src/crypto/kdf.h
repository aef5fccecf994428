// Raw key derivation with Argon2id (RFC 9106, version 0x13): a password and a salt to key bytes.
//
// Used where a password must become a symmetric key (the encrypted backups); password storage
// uses the PHC strings of password.h instead.
#pragma once

#include <cstdint>
#include <span>

#include "core/result.h"

namespace mendavor::crypto {

struct Argon2Params {
  std::uint32_t memory_kib = 0;  // memory cost in KiB
  std::uint32_t iterations = 0;  // passes
  std::uint32_t lanes = 0;       // degree of parallelism
};

// Checks the parameters against the limits of RFC 9106, in this order; the first failing check
// fails with Validation and its text:
//   memory below 8 or below 8 * lanes: "memory cost is too small"
//   iterations 0:                     "time cost is too small"
//   lanes 0:                          "not enough threads"
//   lanes 2^24 or more:               "too many threads"
Result<void> check_argon2_params(const Argon2Params& params);

// Fills `out` (at least 4 bytes) with the Argon2id derivation of `password` and `salt` (at least
// 8 bytes), with no secret key and no associated data.
//
// The parameters are checked first with check_argon2_params. A fault of the derivation itself
// (out of memory) is Internal with the library's description. The call uses `memory_kib` KiB and
// `lanes` threads for its duration. Thread-safe.
Result<void> argon2id_derive(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                             const Argon2Params& params, std::span<std::uint8_t> out);

}  // namespace mendavor::crypto
