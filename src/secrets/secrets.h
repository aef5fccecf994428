// Secrets the server must read back (integration credentials, SMTP and IMAP passwords, the backup
// password, ...) sealed with the integrations master key: AES-256-GCM with a fresh random 12-byte
// nonce per value.
//
// Two forms:
// - the blob (for BLOB columns such as integrations.credentials_encrypted): nonce, ciphertext,
//   16-byte tag;
// - the settings text: "enc:v1:" followed by the padded standard base64 of the blob, sealed with
//   the setting's key name as associated data, so a sealed value moved to another setting does
//   not open. Settings saved before sealing existed hold plain text; reading takes such a value as
//   it is, so they keep working until they are saved again.
// Never log, return from a read route or export the opened value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::secrets {

inline constexpr std::string_view kSealedSettingPrefix = "enc:v1:";

// The blob of `plaintext`: 12 random nonce bytes, then ciphertext and tag (28 + n bytes).
// Failure: Internal when the random source or the cipher fails. Thread-safe.
Result<std::vector<std::uint8_t>> encrypt_secret(const MasterKey& key, std::span<const std::uint8_t> plaintext,
                                                 std::span<const std::uint8_t> associated_data = {});

// The plaintext of a blob. Failure: Internal "ciphertext too short" for a blob of 27 bytes or fewer
// (shorter than nonce and tag); Internal "decrypt failed (wrong master-key or corrupt blob)" when
// the tag does not verify. Thread-safe.
Result<std::vector<std::uint8_t>> decrypt_secret(const MasterKey& key, std::span<const std::uint8_t> blob,
                                                 std::span<const std::uint8_t> associated_data = {});

// True when a stored settings value is in the sealed text form.
bool is_sealed_setting(std::string_view stored);

// The sealed text form of `plaintext` for the setting `setting_key`. An empty plaintext stays the
// empty text (an unset secret). Failure: as encrypt_secret.
Result<std::string> seal_setting_value(const MasterKey& key, std::string_view setting_key, std::string_view plaintext);

// The plain value of a stored settings value: a sealed one is opened, anything else is returned as
// it is. Failure (sealed values only): Internal "{setting_key} cannot be decrypted (wrong
// master-key or corrupt value)". The stored text never appears in an error.
Result<std::string> open_setting_value(const MasterKey& key, std::string_view setting_key, std::string_view stored);

// get_setting (company, then 'default', then `fallback`) followed by open_setting_value.
Result<std::string> read_secret_setting(storage::Pool& pool, const MasterKey& key, std::string_view company_id,
                                        std::string_view setting_key, std::string_view fallback = "");

}  // namespace mendavor::secrets
