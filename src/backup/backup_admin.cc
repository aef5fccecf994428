// The administrator's backup actions over the folder, the writer, the images and the preview.
#include "backup/backup_admin.h"

#include <chrono>
#include <cstring>

#include "backup/backup_catalog.h"
#include "backup/backup_crypto.h"
#include "backup/backup_files.h"
#include "backup/backup_monitor.h"
#include "backup/backup_writer.h"
#include "backup/database_image.h"
#include "backup/restore_image.h"
#include "core/log.h"
#include "secrets/secrets.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

// Carries out the administrator's backup actions by joining the folder lookup, the writer, the
// sealing and the image checks. The folder is worked out again from the live database on every
// action, and a name from the client goes through a name rule before its file is touched. A
// preview first reads and validates the stored backup, then compares it with the live database.
// The first failing step ends an action and its error goes to the caller. An empty password is
// turned into an absent one before validation.
std::optional<std::string> given_password(const std::optional<std::string>& password) {
  if (!password || password->empty()) return std::nullopt;
  return password;
}

// Looks at the leading bytes only and opens nothing. The size test comes first so that memcmp
// stays inside an image shorter than the magic.
bool is_sealed(std::span<const std::uint8_t> image) {
  return image.size() >= kBackupMagic.size() &&
         std::memcmp(image.data(), kBackupMagic.data(), kBackupMagic.size()) == 0;
}

// The file clock may count from another epoch than the system clock, hence the conversion. An
// error gives nothing, so a preview still succeeds without the time.
std::optional<clock::TimePoint> last_written(const fs::path& path) {
  std::error_code ec;
  auto modified = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(modified));
}

}  // namespace

Result<fs::path> live_backup_folder(storage::Pool& pool) {
  return resolve_backup_dir(pool, TRY(live_database_path(pool)));
}

Result<ManualBackup> backup_now(storage::Pool& pool, const secrets::MasterKey& master_key) {
  // A steady clock, so a change of the system time during the backup cannot distort the duration.
  // It starts before the settings are read, so that time is included.
  const auto started = std::chrono::steady_clock::now();
  const fs::path database = TRY(live_database_path(pool));
  auto settings = TRY(read_backup_settings(pool, database, master_key));
  auto written = write_backup(database, settings.folder, settings.keep_count, settings.password);
  if (!written) return fail(DomainError::storage(written.error()));
  ManualBackup backup;
  backup.file = settings.folder / written->file_name;
  log::info("Manual backup created: {}", backup.file.string());
  backup.bytes = written->bytes;
  backup.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  backup.encrypted = settings.password.has_value();
  // Reached only after write_backup succeeded; the failures above return without recording a
  // result here.
  record_backup_result(pool, backup.bytes, backup.duration_ms, true, backup.encrypted);
  return backup;
}

Result<BackupDownload> backup_download(storage::Pool& pool, const secrets::MasterKey& master_key,
                                       const std::optional<std::string>& filename) {
  BackupDownload download;
  if (filename) {
    const fs::path path = TRY(download_file_path(TRY(live_backup_folder(pool)), *filename));
    auto bytes = read_whole_file(path, "");
    if (!bytes) {
      log::warn("backup download of {} failed: {}", path.string(), bytes.error().text());
      return fail(DomainError::not_found("Backup file", *filename));
    }
    download = {std::move(*bytes), *filename};
  } else {
    auto snapshot = live_database_image(pool);
    if (!snapshot) return fail(DomainError::storage("snapshot failed: " + snapshot.error().text()));
    download = {std::move(*snapshot),
                fmt::format("mendavor_live_{}.db", format_time(clock::now(), "%Y-%m-%d_%H-%M-%S"))};
  }
  // Read for stored files and live images alike, before anything is returned. If the setting
  // cannot be read the download fails as a whole, instead of sending an image that should have
  // been sealed.
  auto password = TRY(secrets::read_secret_setting(pool, master_key, "default", "backup_encryption_password", ""));
  // A sealed file goes out as it is, under the password it was made with. A second seal would need
  // a second opening, as decrypt_backup takes off one layer.
  if (!password.empty() && !is_sealed(download.image)) {
    auto encrypted = encrypt_backup(download.image, password);
    if (!encrypted) return fail(DomainError::storage("backup encrypt: " + encrypted.error().message()));
    download.image = std::move(*encrypted);
    // The name changes together with the content: "x.db" becomes "x.db.enc".
    download.name += ".enc";
  }
  return download;
}

Result<void> delete_backup_file(storage::Pool& pool, std::string_view name) {
  auto path = TRY(resolve_backup_file(TRY(live_backup_folder(pool)), name));
  std::error_code ec;
  // remove returns false without an error when the file is already gone, for instance deleted
  // after the name was resolved. Both results are therefore tested, and "not removed" fills in
  // where there is no error text.
  if (!fs::remove(path, ec) || ec) {
    return fail(DomainError::storage("delete failed: " + (ec ? ec.message() : std::string("not removed"))));
  }
  return {};
}

Result<StoredBackup> read_stored_backup(storage::Pool& pool, const secrets::MasterKey& master_key,
                                        std::string_view name, const std::optional<std::string>& password) {
  auto path = TRY(resolve_backup_file(TRY(live_backup_folder(pool)), name));
  auto bytes = TRY(read_whole_file(path, "read backup: "));
  auto image = TRY(validate_backup_image(std::move(bytes), given_password(password), pool, master_key));
  return StoredBackup{std::move(image), std::move(path)};
}

// Does not validate the image itself, so the caller must pass one that has been, such as the image
// from read_stored_backup.
Result<fs::path> hand_over_restore(storage::Pool& pool, std::span<const std::uint8_t> image) {
  return write_pending_restore(image, TRY(live_database_path(pool)));
}

Result<StoredBackupPreview> preview_stored_backup(storage::Pool& pool, const secrets::MasterKey& master_key,
                                                  std::string_view name, const std::optional<std::string>& password) {
  auto stored = TRY(read_stored_backup(pool, master_key, name, password));
  auto preview = TRY(preview_backup_image(stored.image, pool));
  StoredBackupPreview result;
  // The size of the plain image. A sealed file on disk is larger, since encrypt_backup adds its
  // header and tag.
  result.bytes = stored.image.size();
  result.modified = last_written(stored.path);
  for (const TableCount& row : preview.tables) {
    // Signed, because a table may have shrunk since the backup: 120 rows then and 100 now give
    // -20.
    result.tables.push_back({std::string(row.table), row.backup, row.current, row.current - row.backup});
  }
  result.fiscal_years_backup = std::move(preview.fiscal_years_backup);
  result.fiscal_years_current = std::move(preview.fiscal_years_current);
  return result;
}

}  // namespace mendavor::backup
