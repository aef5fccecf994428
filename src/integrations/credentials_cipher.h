// The credentials cipher: an integration's credentials (the compact JSON text of its secrets) as
// the blob stored in integrations.credentials_encrypted, and back. The blob is the sealed form of
// secrets.h with no associated data: a fresh 12-byte nonce, the AES-256-GCM ciphertext and the
// 16-byte tag (28 + n bytes), so any standard AES-256-GCM reads it with the master key.
//
// Pure functions of their arguments and the random source: thread-safe. Never log the plaintext.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "integrations/integration_error.h"
#include "secrets/master_key.h"

namespace mendavor::integrations {

// The blob of `plaintext` under a fresh nonce. Failure: Crypto "encrypt: {the cipher's text}"
// (also when the random source fails: no blob is made without a fresh nonce).
IntegrationResult<std::vector<std::uint8_t>> encrypt_credentials(const secrets::MasterKey& key,
                                                                 std::span<const std::uint8_t> plaintext);

// The plaintext of a blob. Failure: Crypto "ciphertext too short" (fewer than 28 bytes) or
// "decrypt failed (wrong master-key or corrupt blob)" (another key, a changed or cut blob). The
// caller owns the returned bytes and should wipe them when done.
IntegrationResult<std::vector<std::uint8_t>> decrypt_credentials(const secrets::MasterKey& key,
                                                                 std::span<const std::uint8_t> blob);

}  // namespace mendavor::integrations
