// The backups a client sees and names: the listing of the backup folder and the turning of a
// name sent by a client into a path inside that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::backup {

struct BackupListItem {
  std::string filename;
  std::string path;  // the folder joined with the name
  std::uint64_t bytes = 0;
  std::string modified;  // UTC, whole seconds, RFC 3339 "+00:00"; empty before 1970
};

// The backup files (is_backup_file_name, regular files) of `folder`, newest first (names
// descending, byte-wise). A folder that does not exist gives an empty list; one that cannot be
// listed: Storage "read_dir failed: {error}". Entries that cannot be read are skipped.
Result<std::vector<BackupListItem>> list_backup_files(const std::filesystem::path& folder);

// True when a name sent by a client may name a backup file: not empty, no "/", "\" or "..", at
// least 9 bytes, begins with "mendavor_", ends with ".db" or ".db.enc" (exactly as sent).
bool is_acceptable_backup_name(std::string_view name);

// The path of the existing backup file `name` in `folder`. Failure: Validation
// "error.backup.invalid_filename" when the name is not acceptable (nothing is touched then);
// NotFound ("Backup", name) when no such file exists there.
Result<std::filesystem::path> resolve_backup_file(const std::filesystem::path& folder, std::string_view name);

// The download's own rule for a stored file name: one plain name inside the folder (no "/", "\",
// "..", nor ":" which would not be a plain name on every platform). Validation
// "Ongeldige bestandsnaam" otherwise.
Result<std::filesystem::path> download_file_path(const std::filesystem::path& folder, std::string_view name);

// The whole file in memory. Failure: Storage "{prefix}{error}".
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path, std::string_view prefix);

}  // namespace mendavor::backup
