// The provider's signing keys (a JSON Web Key Set) and the checks of an ID token against them.
//
// Only RS256 is accepted: "none", the HS* family (which would let anyone who knows the client
// secret, or a confused verifier, sign tokens) and every other algorithm are refused. The key is
// chosen by the token's `kid`; a token without one is tried against every RSA signing key.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace mendavor::oidc {

// The most keys a key set may hold: every token may be tried against all of them.
inline constexpr std::size_t kMaxSigningKeys = 64;
// The clock difference tolerated in the expiry check.
inline constexpr std::chrono::seconds kExpiryLeeway{60};

struct SigningKey {
  std::optional<std::string> kid;
  std::vector<std::uint8_t> modulus;
  std::vector<std::uint8_t> exponent;
};

// The RSA signing keys of a key-set document (`keys` array); keys of other types or uses, and
// keys meant for another algorithm, are skipped. Failure: a description ("key set is not a JSON
// object", "key set has no `keys` array", "key set holds more than 64 keys").
std::expected<std::vector<SigningKey>, std::string> parse_key_set(std::string_view document);

// What the sign-in reads of a verified token.
struct IdTokenClaims {
  std::string subject;
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> preferred_username;
};

struct TokenExpectations {
  std::string issuer;     // `iss` must equal it
  std::string client_id;  // `aud` must hold it; `azp`, when present or when `aud` has several values, must equal it
  clock::TimePoint now;
  std::string nonce;  // `nonce` must equal it: the value sent with this sign-in's authorization request
};

// Decodes `token` (compact JWS), checks its RS256 signature with `keys`, then its claims: `iss`,
// `aud`, `azp`, `exp` (later than now less kExpiryLeeway), `nonce` (a token without this
// sign-in's was made for another request, or replayed), and a non-empty `sub`. Failure: a
// description of the first check that fails. Thread-safe.
std::expected<IdTokenClaims, std::string> verify_id_token(std::string_view token, const std::vector<SigningKey>& keys,
                                                          const TokenExpectations& expected);

}  // namespace mendavor::oidc
