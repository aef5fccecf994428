// Validating a backup image, the hand-over file and the private temporary folder.
#include "backup/restore_image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "backup/backup_crypto.h"
#include "core/log.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "secrets/secrets.h"
#include "storage/database_url.h"
#include "storage/migrations.h"
#include "storage/pool.h"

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

// One schema object as sqlite_master records it: type, name, table and its CREATE text.
using SchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;

constexpr const char* kSchemaEntries =
    "SELECT type, name, tbl_name, COALESCE(sql, '') AS sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE "
    "'\\'";

// Every object any version of the schema has held: the scripts are run one after another on an
// empty database, and what sqlite_master holds after each is gathered. The database does not record
// which scripts made it, so an image of an older version is sound when each of its objects is one
// that some script made, text for text; the scripts it has not seen run after the restore. Built
// once per process (a fraction of a second, in memory).
const std::set<SchemaEntry>& known_schema_objects() {
  static const std::set<SchemaEntry> known = [] {
    std::set<SchemaEntry> objects;
    auto options = storage::parse_database_url(":memory:");
    if (!options) return objects;
    auto pool = storage::Pool::open(*options);
    if (!pool) return objects;
    auto lease = (*pool)->acquire();
    if (!lease) {
      log::error("Restore check: the reference schema cannot be built: {}", lease.error().message());
      return objects;
    }
    // Twice over, as every start runs every script again: a later start's states are known too.
    for (int start = 0; start < 2; ++start) {
      for (const storage::MigrationScript& script : storage::migration_scripts()) {
        // Every statement, the indexes a later script retires included: older databases hold them.
        for (const std::string& statement : storage::split_sql_statements(script.sql)) {
          if (!trim_white_space(statement).empty()) (void)lease->execute_batch(statement);
        }
        auto rows = lease->fetch_all(kSchemaEntries);
        if (!rows) continue;
        for (const auto& row : *rows) {
          objects.emplace(row.lenient_text("type").value_or(""), row.lenient_text("name").value_or(""),
                          row.lenient_text("tbl_name").value_or(""), row.lenient_text("sql").value_or(""));
        }
      }
    }
    return objects;
  }();
  return known;
}

// The first object of the image that no version of the schema made ("trigger evil"), or nullopt.
// SQLite's own tables and automatic indexes are left aside.
std::optional<std::string> foreign_schema_object(sqlite3* db) {
  const auto& known = known_schema_objects();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSchemaEntries, -1, &raw, nullptr) != SQLITE_OK) return "schema";
  std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(raw);
  auto column = [raw](int i) {
    const unsigned char* text = sqlite3_column_text(raw, i);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  };
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    SchemaEntry object{column(0), column(1), column(2), column(3)};
    if (!known.contains(object)) return fmt::format("{} {}", std::get<0>(object), std::get<1>(object));
  }
  return rc == SQLITE_DONE ? std::nullopt : std::optional<std::string>("schema");
}

// Why an opened image is not a sound database of this system, or nullopt when it is one.
std::optional<DomainError> image_refusal(sqlite3* db) {
  if (first_text(db, "PRAGMA integrity_check(1)") != "ok" ||
      !first_text(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'companies'")) {
    return DomainError::validation(std::string(kNotASqliteBackup));
  }
  if (auto foreign = foreign_schema_object(db)) {
    return DomainError::validation(std::string(kForeignSchema) + "|msg=" + *foreign);
  }
  return std::nullopt;
}

// Opens the image in place (read-only, no copy) and asks SQLite whether it is a sound database of
// this system. The write-ahead-log marks of a WAL-mode image are set to rollback mode while it is
// open (an in-memory database cannot read a log) and put back afterwards.
std::optional<DomainError> refusal_of_image(std::vector<std::uint8_t>& image) {
  constexpr std::size_t kDatabaseHeaderSize = 100;  // no database file is shorter
  DomainError not_a_database = DomainError::validation(std::string(kNotASqliteBackup));
  if (!starts_with(image, kSqliteHeader) || image.size() < kDatabaseHeaderSize) return not_a_database;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(raw);
    return not_a_database;
  }
  std::unique_ptr<sqlite3, DatabaseClose> db(raw);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  const std::uint8_t write_version = image[18];
  const std::uint8_t read_version = image[19];
  if (write_version == 2) image[18] = 1;
  if (read_version == 2) image[19] = 1;
  std::optional<DomainError> refusal = not_a_database;
  if (sqlite3_deserialize(raw, "main", image.data(), static_cast<sqlite3_int64>(image.size()),
                          static_cast<sqlite3_int64>(image.size()), SQLITE_DESERIALIZE_READONLY) == SQLITE_OK) {
    refusal = image_refusal(raw);
  }
  db.reset();  // the connection must let go of the buffer before it is changed back
  image[18] = write_version;
  image[19] = read_version;
  return refusal;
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
  if (auto refusal = refusal_of_image(image)) return fail(std::move(*refusal));
  return image;
}

Result<void> check_database_file(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return fail(DomainError::storage(ec.message()));
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(DomainError::storage(errno_text()));
  std::size_t read = 0;
  while (read < image.size()) {
    ssize_t n = ::read(fd, image.data() + read, image.size() - read);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read += static_cast<std::size_t>(n);
  }
  ::close(fd);
  image.resize(read);
  if (auto refusal = refusal_of_image(image)) return fail(std::move(*refusal));
  return {};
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
