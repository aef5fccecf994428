// Validating a backup image, the hand-over file and the private temporary folder.
#include "backup/restore_image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "backup/backup_crypto.h"
#include "crypto/random.h"
#include "secrets/secrets.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

struct DatabaseClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The first column of the first row of `sql`, or nullopt when it gives none or fails.
std::optional<std::string> first_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
  std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
  const unsigned char* text = sqlite3_column_text(raw, 0);
  return std::string(text ? reinterpret_cast<const char*>(text) : "");
}

// Opens the image in place (read-only, no copy) and asks SQLite whether it is a sound database of
// this system. The write-ahead-log marks of a WAL-mode image are set to rollback mode while it is
// open (an in-memory database cannot read a log) and put back afterwards.
bool is_sound_database(std::vector<std::uint8_t>& image) {
  constexpr std::size_t kDatabaseHeaderSize = 100;  // no database file is shorter
  if (image.size() < kDatabaseHeaderSize) return false;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(raw);
    return false;
  }
  std::unique_ptr<sqlite3, DatabaseClose> db(raw);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  const std::uint8_t write_version = image[18];
  const std::uint8_t read_version = image[19];
  if (write_version == 2) image[18] = 1;
  if (read_version == 2) image[19] = 1;
  bool sound = false;
  if (sqlite3_deserialize(raw, "main", image.data(), static_cast<sqlite3_int64>(image.size()),
                          static_cast<sqlite3_int64>(image.size()), SQLITE_DESERIALIZE_READONLY) == SQLITE_OK) {
    sound = first_text(raw, "PRAGMA integrity_check(1)") == "ok" &&
            first_text(raw, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'companies'").has_value();
  }
  db.reset();  // the connection must let go of the buffer before it is changed back
  image[18] = write_version;
  image[19] = read_version;
  return sound;
}

std::string errno_text() {
  return std::strerror(errno);
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the whole of `bytes` to `fd` and syncs it; closes `fd` in any case.
Result<void> write_all_and_close(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string reason = errno_text();
      ::close(fd);
      return fail(DomainError::storage(reason));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    std::string reason = errno_text();
    ::close(fd);
    return fail(DomainError::storage(reason));
  }
  if (::close(fd) != 0) return fail(DomainError::storage(errno_text()));
  return {};
}

// One hand-over file writer at a time: two restores must not interleave into one image.
std::mutex pending_restore_mutex;

}  // namespace

Result<std::vector<std::uint8_t>> validate_backup_image(std::vector<std::uint8_t> image,
                                                        const std::optional<std::string>& password, storage::Pool& pool,
                                                        const secrets::MasterKey& master_key) {
  if (starts_with(image, kBackupMagic)) {
    std::string secret = password.value_or("");
    if (secret.empty()) {
      secret = TRY(secrets::read_secret_setting(pool, master_key, "default", "backup_encryption_password", ""));
    }
    if (secret.empty()) return fail(DomainError::validation("error.backup.password_required"));
    auto opened = decrypt_backup(image, secret);
    if (!opened) {
      if (opened.error().kind() == BackupCryptoError::Kind::WrongPassword) {
        return fail(DomainError::validation("error.backup.wrong_password"));
      }
      return fail(DomainError::validation("error.backup.decrypt_failed|msg=" + opened.error().message()));
    }
    image = std::move(*opened);
  }
  if (!starts_with(image, kSqliteHeader) || !is_sound_database(image)) {
    return fail(DomainError::validation(std::string(kNotASqliteBackup)));
  }
  return image;
}

Result<fs::path> write_pending_restore(std::span<const std::uint8_t> image, const fs::path& database_path) {
  fs::path folder = database_path.parent_path();
  if (folder.empty()) folder = ".";
  const fs::path target = folder / kPendingRestoreName;
  const fs::path temporary = folder / (std::string(kPendingRestoreName) + ".tmp");
  auto failed = [&](const std::string& reason) {
    std::error_code ec;
    fs::remove(temporary, ec);
    return fail(DomainError::storage("kon pending_restore niet schrijven: " + reason));
  };

  std::lock_guard lock(pending_restore_mutex);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return failed(errno_text());
  if (auto written = write_all_and_close(fd, image); !written) return failed(written.error().text());
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) return failed(ec.message());
  sync_folder(folder);
  return target;
}

Result<void> write_new_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail(DomainError::storage(errno_text()));
  return write_all_and_close(fd, bytes);
}

Result<PrivateTempDir> PrivateTempDir::create() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) return fail(DomainError::storage("temp-file: " + ec.message()));
  std::string pattern = (base / "mendavor_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(DomainError::storage("temp-file: " + errno_text()));
  return PrivateTempDir(fs::path(pattern));
}

PrivateTempDir::~PrivateTempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Result<fs::path> PrivateTempDir::write_copy(std::string_view purpose, std::span<const std::uint8_t> bytes) const {
  auto unique = crypto::new_uuid_v4_simple();
  if (!unique) return fail(DomainError::storage("temp-file: " + unique.error().text()));
  fs::path path = path_ / fmt::format("mendavor_{}_{}.db", purpose, *unique);
  if (auto written = write_new_private_file(path, bytes); !written) {
    return fail(DomainError::storage("temp-file: " + written.error().text()));
  }
  return path;
}

}  // namespace mendavor::backup
