// What every restore shares: the test of a backup image before it is used, the hand-over file
// that the next start swaps in (`pending_restore.db`), and the private folder in which a request
// keeps its temporary copy of a backup while it opens it as a database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

inline constexpr std::string_view kNotASqliteBackup = "Dit is geen geldig SQLite backup-bestand";
inline constexpr std::string_view kPendingRestoreName = "pending_restore.db";
inline constexpr std::string_view kForeignSchema = "error.backup.foreign_schema";

// The plain database image of a backup, or a Validation error, in this order:
// - an image starting with "BKHBAK01" is opened with `password` when it is given and not empty,
//   else with the sealed setting `backup_encryption_password` of company 'default':
//   none: "error.backup.password_required"; a tag that does not verify:
//   "error.backup.wrong_password"; any other fault: "error.backup.decrypt_failed|msg={message}";
// - the plain image must start with the 16-byte SQLite header, pass `PRAGMA integrity_check` and
//   hold a `companies` table, else "Dit is geen geldig SQLite backup-bestand" (a damaged file
//   must never become the live database);
// - every table, index, trigger and view of the image (SQLite's own aside) must be one that the
//   schema scripts made, with the very same text, else "error.backup.foreign_schema|msg={type}
//   {name}" naming the first that is not: a restored image must not bring in a trigger, a view in
//   a table's place or a table of its own.
// A setting that cannot be opened with the master key fails with Internal. The image is checked
// in memory, read-only; the bytes returned are the image exactly as it came (or as decrypted).
// Blocking (one key derivation for a sealed image, a full read of the database). Thread-safe.
Result<std::vector<std::uint8_t>> validate_backup_image(std::vector<std::uint8_t> image,
                                                        const std::optional<std::string>& password, storage::Pool& pool,
                                                        const secrets::MasterKey& master_key);

// The same checks for a database file on disk (the hand-over file at start, before it may replace
// the live database): Validation as above, or Storage when the file cannot be read. Reads the file
// whole into memory. Blocking.
Result<void> check_database_file(const std::filesystem::path& path);

// Writes `image` as `pending_restore.db` in the folder of `database_path` ("." when it has none):
// first "pending_restore.db.tmp" (mode 0600), synced, then renamed over the hand-over file, so the
// next start finds either the earlier file or the whole new one, never part of one. One writer at
// a time in the process, so overlapping restores cannot interleave. The path written, or Storage
// "kon pending_restore niet schrijven: {error}" (the temporary file is removed then).
Result<std::filesystem::path> write_pending_restore(std::span<const std::uint8_t> image,
                                                    const std::filesystem::path& database_path);

// A folder of its own in the system's temporary folder (mkdtemp: mode 0700, name
// "mendavor_XXXXXX"), removed with everything in it when the object goes, on every way out.
class PrivateTempDir {
 public:
  // Failure: Storage "temp-file: {error}".
  static Result<PrivateTempDir> create();
  PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  PrivateTempDir(const PrivateTempDir&) = delete;
  ~PrivateTempDir();

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to the new file "mendavor_{purpose}_{32 hex digits of a random UUID}.db" here
  // (mode 0600, never an existing file), synced. Failure: Storage "temp-file: {error}".
  Result<std::filesystem::path> write_copy(std::string_view purpose, std::span<const std::uint8_t> bytes) const;

 private:
  explicit PrivateTempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Writes `bytes` to the new file `path` (O_EXCL, mode 0600) and syncs it. Failure: Storage with
// the system's text. A partly written file is left for the caller to remove.
Result<void> write_new_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace mendavor::backup
