// The integrations master key: the one 32-byte AES-256-GCM key per database under which stored
// secrets (integration credentials, SMTP and IMAP passwords, the backup password, ...) are sealed.
//
// The key never lives in the database, so a copy of the database or of a backup does not give
// the secrets away. Its place, first match wins:
//   1. the environment variable MENDAVOR_MASTER_KEY (44 characters of padded standard base64);
//   2. the key file beside the database file: "<database file>.masterkey", mode 0600, holding the
//      same base64 text and a line feed.
// Older installations kept it in the settings row (company 'default', key
// "integrations_master_key"); the first start that finds such a row moves the key into the key
// file and deletes the row. Losing the key file means losing every sealed secret: it must be
// backed up separately from the database.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::secrets {

inline constexpr std::size_t kMasterKeySize = 32;
using MasterKey = std::array<std::uint8_t, kMasterKeySize>;

inline constexpr std::string_view kMasterKeySetting = "integrations_master_key";
inline constexpr std::string_view kMasterKeyEnvironment = "MENDAVOR_MASTER_KEY";

// The key file of a database file: the same path with ".masterkey" appended
// ("data/mendavor.db" -> "data/mendavor.db.masterkey").
std::filesystem::path master_key_path(const std::filesystem::path& database_path);

// Reads a key from its text form: white space at both ends is trimmed, the rest must be padded
// standard base64 of exactly 32 bytes. Failure: Internal "base64 decode: {decoder's message}" or
// "master-key has wrong length {n} (expected 32)".
Result<MasterKey> decode_master_key(std::string_view text);

// The key still stored in the settings row of older installations, or none. Failure: Storage with
// the database's text, or the decoding errors of decode_master_key.
Result<std::optional<MasterKey>> read_master_key(storage::Pool& pool);

// Obtains the key at start-up (call once, after the schema and the seeds, before anything uses a
// sealed secret): from the environment variable, else from the key file, else by moving the
// settings row into a new key file, else by creating a new random key in a new key file. A
// settings row that holds the key in use is deleted; the key is never written to the database.
//
// Two processes starting together on one database end with the same key: the key file is made
// under a temporary name and linked into place only when no file is there, and the loser reads the
// winner's file. A key file open to group or others is set back to 0600 with a WARN line (only the
// WARN line when its mode cannot be changed, as on a read-only secrets mount); a symbolic link in
// the key file's place is followed.
//
// Failure (the start must stop): the decoding errors above for the variable, the file or the row,
// prefixed with where the text came from for the variable and the file; Internal when the file
// cannot be read or written; Storage when the settings row cannot be read or deleted; Internal
// "integrations_master_key in the settings table differs from the key in use ({source}); remove
// one of them" when the row holds another valid key than the variable or the file (both may have
// sealed secrets, and choosing one would silently lose the others). The key is never logged.
Result<MasterKey> load_or_create_master_key(storage::Pool& pool, const std::filesystem::path& database_path);

}  // namespace mendavor::secrets
