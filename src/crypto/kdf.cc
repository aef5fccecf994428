// Argon2id key derivation on libargon2.
#include "crypto/kdf.h"

#include <argon2.h>

namespace mendavor::crypto {

// Turns a password and a salt into key bytes, as many as the caller's buffer holds. The parameter
// check runs first, then the length checks, then the library call, so a refused request leaves the
// buffer untouched.
Result<void> check_argon2_params(const Argon2Params& params) {
  // The product is taken in 64 bits because 8 * 2^29 lanes would wrap to 0 in 32 bits and pass.
  // Four lanes need at least 32 KiB; zero lanes pass this line and are caught below.
  if (params.memory_kib < 8 || std::uint64_t{params.memory_kib} < 8 * std::uint64_t{params.lanes}) {
    return fail(DomainError::validation("memory cost is too small"));
  }
  if (params.iterations == 0) return fail(DomainError::validation("time cost is too small"));
  if (params.lanes == 0) return fail(DomainError::validation("not enough threads"));
  if (params.lanes >= (1u << 24)) return fail(DomainError::validation("too many threads"));
  return {};
}

Result<void> argon2id_derive(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                             const Argon2Params& params, std::span<std::uint8_t> out) {
  // Our own checks come first so the texts are fixed, whatever the library would say.
  TRY(check_argon2_params(params));
  if (salt.size() < ARGON2_MIN_SALT_LENGTH) return fail(DomainError::validation("salt is too short"));
  if (out.size() < ARGON2_MIN_OUTLEN) return fail(DomainError::validation("output is too short"));

  int rc = argon2_hash(params.iterations, params.memory_kib, params.lanes, password.data(), password.size(),
                       salt.data(), salt.size(), out.data(), out.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return fail(DomainError::internal(argon2_error_message(rc)));
  return {};
}

}  // namespace mendavor::crypto
