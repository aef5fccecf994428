// The scheduled backup of the whole database: one run of the backup loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

struct BackupWritten {
  std::string file_name;  // the name alone, without the folder
  std::uint64_t bytes = 0;

  friend bool operator==(const BackupWritten&, const BackupWritten&) = default;
};

// Writes one backup of the database file `database_path` into `backup_dir` and then runs
// prune_backups(backup_dir, keep_count). The copy is taken online and consistently (snapshot.h),
// written under a hidden temporary name in the folder and renamed into place only when complete,
// so a reader never sees half a file and a second backup in the same minute replaces the first
// cleanly. Files are created with mode 0600. A failed run leaves no file of its own behind and
// earlier backups untouched.
//
// Without a password (none, or empty): "mendavor_{%Y-%m-%d_%H-%M}.db", a compacted SQLite copy; logs
// INFO "Backup created: {path}"; bytes = the file's size.
// With a password: "mendavor_{...}.db.enc" in the encrypted format (backup_crypto.h); logs INFO
// "Encrypted backup created: {path}"; bytes = image size + 64.
//
// Error texts:
//   "Failed to create backup directory: {e}"   (also logged at ERROR)
//   "Backup failed: {e}"                       plain copy failed (also logged at ERROR)
//   "Failed to read db: {e}"                   encrypted: the image could not be taken
//   "Failed to encrypt backup: {e}"            encrypted: the BackupCryptoError's text
//   "Failed to write encrypted backup: {e}"    encrypted: the file could not be written
// Blocking (file I/O, and with a password one 64 MiB key derivation and the whole image in
// memory); run it off the request threads. Safe to run beside the live server; two runs at once
// into one folder do not corrupt each other.
std::expected<BackupWritten, std::string> write_backup(const std::filesystem::path& database_path,
                                                       const std::filesystem::path& backup_dir, std::size_t keep_count,
                                                       const std::optional<std::string>& password);

// `backup_keep_count`'s rule: an unsigned decimal number with an optional leading "+"; empty,
// non-numeric or overflowing text gives 7. Pure.
std::size_t parse_keep_count(std::string_view text);

// What the backup loop passes to write_backup, from the settings of company 'default'.
struct BackupSettings {
  std::filesystem::path folder;         // resolve_backup_dir
  std::size_t keep_count = 7;           // parse_keep_count(backup_keep_count)
  std::optional<std::string> password;  // backup_encryption_password when not empty, opened
};

// Reads backup_path, backup_keep_count and backup_encryption_password (sealed with the master key,
// or a plain value from before sealing existed). Failure: Internal "backup_encryption_password
// cannot be decrypted (wrong master-key or corrupt value)"; the loop should then count the run as
// a failed backup rather than write an unencrypted one.
Result<BackupSettings> read_backup_settings(storage::Pool& pool, const std::filesystem::path& database_path,
                                            const secrets::MasterKey& master_key);

}  // namespace mendavor::backup
