// write_backup: snapshot, optional sealing, temporary file, rename, retention.
#include "backup/backup_writer.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "backup/backup_crypto.h"
#include "backup/backup_files.h"
#include "backup/restore_image.h"
#include "backup/snapshot.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/numbers.h"
#include "crypto/random.h"
#include "secrets/secrets.h"
#include "storage/settings.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

using WriteResult = std::expected<BackupWritten, std::string>;

// A hidden name in the same folder (so the rename stays on one file system) that no backup
// listing, retention pass or restore picks up.
fs::path temporary_path(const fs::path& folder, std::string_view name) {
  auto unique = crypto::new_uuid_v4_simple();
  std::string suffix = unique ? *unique : std::to_string(::getpid());
  return folder / backup_temporary_name(name, suffix);
}

// Moves the finished temporary file to its name (replacing an older file of that name atomically)
// and makes the rename durable.
Result<void> publish(const fs::path& temporary, const fs::path& final_path) {
  std::error_code ec;
  fs::rename(temporary, final_path, ec);
  if (ec) return fail(DomainError::storage(ec.message()));
  int dir = ::open(final_path.parent_path().empty() ? "." : final_path.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// A failed backup's own leftovers: its temporary copy and the journal SQLite may have put beside it.
void discard(const fs::path& temporary) {
  std::error_code ec;
  fs::remove(temporary, ec);
  fs::remove(fs::path(temporary.string() + "-journal"), ec);
}

WriteResult write_plain(const fs::path& database_path, const fs::path& folder, const std::string& name) {
  auto failed = [](const DomainError& error) {
    std::string text = "Backup failed: " + error.text();
    log::error("{}", text);
    return std::unexpected(text);
  };
  fs::path temporary = temporary_path(folder, name);
  fs::path final_path = folder / name;
  if (auto copied = snapshot_to_file(database_path, temporary); !copied) {
    discard(temporary);
    return failed(copied.error());
  }
  std::error_code ec;
  std::uint64_t bytes = fs::file_size(temporary, ec);
  if (ec) {
    discard(temporary);
    return failed(DomainError::storage(ec.message()));
  }
  if (auto published = publish(temporary, final_path); !published) {
    discard(temporary);
    return failed(published.error());
  }
  log::info("Backup created: {}", final_path.string());
  return BackupWritten{name, bytes};
}

WriteResult write_encrypted(const fs::path& database_path, const fs::path& folder, const std::string& name,
                            const std::string& password) {
  auto image = snapshot_image(database_path);
  if (!image) return std::unexpected("Failed to read db: " + image.error().text());
  auto sealed = encrypt_backup(*image, password);
  // The plain image is not needed any more; do not keep a second copy of the books around.
  std::fill(image->begin(), image->end(), std::uint8_t{0});
  image->clear();
  image->shrink_to_fit();
  if (!sealed) return std::unexpected("Failed to encrypt backup: " + sealed.error().message());

  fs::path temporary = temporary_path(folder, name);
  fs::path final_path = folder / name;
  auto written = write_new_private_file(temporary, *sealed);
  if (written) written = publish(temporary, final_path);
  if (!written) {
    discard(temporary);
    return std::unexpected("Failed to write encrypted backup: " + written.error().text());
  }
  log::info("Encrypted backup created: {}", final_path.string());
  return BackupWritten{name, sealed->size()};
}

}  // namespace

WriteResult write_backup(const fs::path& database_path, const fs::path& backup_dir, std::size_t keep_count,
                         const std::optional<std::string>& password) {
  std::error_code ec;
  fs::create_directories(backup_dir, ec);
  if (!ec && !fs::is_directory(backup_dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    std::string text = "Failed to create backup directory: " + ec.message();
    log::error("{}", text);
    return std::unexpected(text);
  }

  const bool encrypted = password && !password->empty();
  const std::string name = backup_file_name(backup_timestamp(clock::now()), encrypted);
  auto written = encrypted ? write_encrypted(database_path, backup_dir, name, *password)
                           : write_plain(database_path, backup_dir, name);
  if (written) prune_backups(backup_dir, keep_count, written->file_name);
  return written;
}

std::size_t parse_keep_count(std::string_view text) {
  constexpr std::size_t kDefault = 7;
  return static_cast<std::size_t>(parse_unsigned(text).value_or(kDefault));
}

Result<BackupSettings> read_backup_settings(storage::Pool& pool, const fs::path& database_path,
                                            const secrets::MasterKey& master_key) {
  BackupSettings settings;
  settings.folder = resolve_backup_dir(pool, database_path);
  settings.keep_count = parse_keep_count(storage::get_setting(pool, "default", "backup_keep_count", "7"));
  auto password = TRY(secrets::read_secret_setting(pool, master_key, "default", "backup_encryption_password", ""));
  if (!password.empty()) settings.password = std::move(password);
  return settings;
}

}  // namespace mendavor::backup
