// The installation administrator's actions on the backups, as the settings routes offer them: a
// backup at once, the download of a stored backup or of the live database, the delete, the read
// of a stored backup before a restore or a preview, and the hand-over of a validated image. The
// backup folder is the one the live database's settings name (backup_files.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_preview.h"
#include "core/clock.h"
#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

// The backup folder of the live database.
Result<std::filesystem::path> live_backup_folder(storage::Pool& pool);

struct ManualBackup {
  std::filesystem::path file;
  std::uint64_t bytes = 0;
  bool encrypted = false;
  std::uint64_t duration_ms = 0;
};

// One backup at once, as the scheduled loop makes it (read_backup_settings, write_backup), logged
// and recorded for the monitor (backup_monitor.h). Failure: the settings' error, or Storage with
// write_backup's text.
Result<ManualBackup> backup_now(storage::Pool& pool, const secrets::MasterKey& master_key);

struct BackupDownload {
  std::vector<std::uint8_t> image;
  std::string name;
};

// The stored backup `filename` (download_file_path), or without a name a consistent image of the
// live database ("mendavor_live_{local time}.db"). While a backup password is set, an image that is
// not sealed yet is sealed on the way out (".enc" added), so no plain image leaves then. A stored
// file that cannot be read: NotFound "Backup file" with the name as asked (where it lives and why
// it failed are logged).
Result<BackupDownload> backup_download(storage::Pool& pool, const secrets::MasterKey& master_key,
                                       const std::optional<std::string>& filename);

// Removes the stored backup `name` of the folder. Failure: resolve_backup_file's, or Storage
// "delete failed: {error}".
Result<void> delete_backup_file(storage::Pool& pool, std::string_view name);

struct StoredBackup {
  std::vector<std::uint8_t> image;  // plain and validated
  std::filesystem::path path;
};

// The stored backup `name`, read and validated (validate_backup_image); an empty password counts
// as none, as an absent one does.
Result<StoredBackup> read_stored_backup(storage::Pool& pool, const secrets::MasterKey& master_key,
                                        std::string_view name, const std::optional<std::string>& password);

// A validated image written as the hand-over file beside the live database (write_pending_restore).
Result<std::filesystem::path> hand_over_restore(storage::Pool& pool, std::span<const std::uint8_t> image);

// A stored backup compared with the live database: its size, when it was last written (nothing
// when that cannot be learned), each counted table's rows on both sides and the difference
// (current - backup), and the debit totals per fiscal year of both sides.
struct TableComparison {
  std::string table;
  std::int64_t backup = 0;
  std::int64_t current = 0;
  std::int64_t delta = 0;
};
struct StoredBackupPreview {
  std::uint64_t bytes = 0;
  std::optional<clock::TimePoint> modified;
  std::vector<TableComparison> tables;
  std::vector<FiscalYearTotal> fiscal_years_backup;
  std::vector<FiscalYearTotal> fiscal_years_current;
};
Result<StoredBackupPreview> preview_stored_backup(storage::Pool& pool, const secrets::MasterKey& master_key,
                                                  std::string_view name, const std::optional<std::string>& password);

}  // namespace mendavor::backup
