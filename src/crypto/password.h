// Password hashing: Argon2id in the PHC string format.
//
// Parameters: version 19, 19456 KiB of memory, 2 passes, 1 lane, a 32-byte hash and a fresh
// 16-byte salt per hash, salt and hash in unpadded standard Base64:
//   $argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>
// A hash costs about 20 MiB and some tens of milliseconds; call it off any latency-critical path.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::crypto {

inline constexpr std::string_view kPasswordHashPrefix = "$argon2id$v=19$m=19456,t=2,p=1$";

// The PHC string of `password` (any bytes, the empty text included). Fails (Internal, with the
// hashing library's or the random generator's reason) only when the machine cannot provide the
// memory or the salt.
Result<std::string> hash_password(std::string_view password);

// True when `password` matches the PHC string `phc`. Accepts argon2id, argon2i and argon2d
// strings with their own parameters; a malformed or unsupported string is simply no match. The
// comparison runs in constant time.
bool verify_password(std::string_view password, std::string_view phc);

// verify_password for a stored login hash, telling a damaged hash from a wrong password.
// Success: true on a match, false on a mismatch. Failure: Internal "Invalid password hash: " and
// the reason for a string that is no usable Argon2 PHC string (a store fault to log, never a
// message for the client); Internal when the machine cannot provide the memory. Thread-safe.
Result<bool> check_password(std::string_view password, std::string_view phc);

}  // namespace mendavor::crypto
