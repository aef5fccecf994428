// Argon2id password hashes on libargon2.
#include "crypto/password.h"

#include <array>
#include <cstdint>
#include <optional>

#include <argon2.h>

#include "crypto/random.h"

namespace mendavor::crypto {
namespace {

// Makes and checks Argon2 hashes kept as self-describing text. hash_password draws a fresh salt
// and has the library write the string with the costs set here. Both checking functions take costs
// and salt from the stored string instead, so changing these constants affects new hashes only;
// the prefix constant in the header repeats three of them and must change along with them.
// check_password reports a damaged string as an error, while verify_password answers false for it.
constexpr std::uint32_t kPasses = 2;
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kHashLength = 32;

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  std::array<std::uint8_t, kSaltLength> salt{};
  TRY(random_bytes(salt));

  std::string encoded(argon2_encodedlen(kPasses, kMemoryKiB, kLanes, kSaltLength, kHashLength, Argon2_id), '\0');
  // The null pointer stands where the raw hash would go: only the encoded text is wanted.
  int rc = argon2_hash(kPasses, kMemoryKiB, kLanes, password.data(), password.size(), salt.data(), salt.size(), nullptr,
                       kHashLength, encoded.data(), encoded.size(), Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) {
    return fail(DomainError::internal("password hashing failed", {argon2_error_message(rc)}));
  }
  encoded.resize(encoded.find('\0'));  // argon2_encodedlen counts the terminator
  return encoded;
}

namespace {

// The library's algorithm of a PHC string; nullopt for another or no algorithm.
std::optional<argon2_type> phc_type(std::string_view phc) {
  // The closing "$" keeps the names apart: without it "$argon2i" would also match an argon2id
  // string, and the order of these tests would matter.
  if (phc.starts_with("$argon2id$")) return Argon2_id;
  if (phc.starts_with("$argon2i$")) return Argon2_i;
  if (phc.starts_with("$argon2d$")) return Argon2_d;
  return std::nullopt;
}

}  // namespace

Result<bool> check_password(std::string_view password, std::string_view phc) {
  auto type = phc_type(phc);
  if (!type) return fail(DomainError::internal("Invalid password hash: not an Argon2 PHC string"));
  // The library reads a C string and would stop at the NUL, ignoring whatever follows it in the
  // stored value.
  if (phc.find('\0') != std::string_view::npos) {
    return fail(DomainError::internal("Invalid password hash: NUL byte in the string"));
  }
  std::string encoded(phc);
  int rc = argon2_verify(encoded.c_str(), password.data(), password.size(), *type);
  if (rc == ARGON2_OK) return true;
  if (rc == ARGON2_VERIFY_MISMATCH) return false;
  // Lack of memory says nothing about the stored string, so it gets its own text instead of
  // "Invalid password hash".
  if (rc == ARGON2_MEMORY_ALLOCATION_ERROR) {
    return fail(DomainError::internal("password verification failed", {argon2_error_message(rc)}));
  }
  return fail(DomainError::internal(std::string("Invalid password hash: ") + argon2_error_message(rc)));
}

bool verify_password(std::string_view password, std::string_view phc) {
  argon2_type type;
  if (phc.starts_with("$argon2id$")) {
    type = Argon2_id;
  } else if (phc.starts_with("$argon2i$")) {
    type = Argon2_i;
  } else if (phc.starts_with("$argon2d$")) {
    type = Argon2_d;
  } else {
    return false;
  }
  if (phc.find('\0') != std::string_view::npos) return false;
  std::string encoded(phc);  // the library wants a terminated string
  return argon2_verify(encoded.c_str(), password.data(), password.size(), type) == ARGON2_OK;
}

}  // namespace mendavor::crypto
