// Online snapshots of the live database: VACUUM INTO a file, or the backup API into memory.
#include "backup/snapshot.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;

struct DatabaseClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

DomainError sqlite_error(sqlite3* db, int rc) {
  return DomainError::storage(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// A connection of its own to the live file. Never creates the file: a missing database must fail
// the backup, not produce an empty one.
Result<Database> open_source(const fs::path& database_path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(database_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) return fail(sqlite_error(raw, rc));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

}  // namespace

Result<void> snapshot_to_file(const fs::path& database_path, const fs::path& target) {
  // VACUUM INTO accepts an existing empty file; creating it first gives it its mode from the start.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail(DomainError::storage(fmt::format("{}: {}", target.string(), std::strerror(errno))));
  ::close(fd);
  auto discard = [&](DomainError error) {
    std::error_code ec;
    fs::remove(target, ec);
    return fail(std::move(error));
  };

  auto db = open_source(database_path);
  if (!db) return discard(db.error());
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db->get(), "VACUUM INTO ?1", -1, &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(raw);
  if (rc != SQLITE_OK) return discard(sqlite_error(db->get(), rc));
  std::string target_text = target.string();
  sqlite3_bind_text(raw, 1, target_text.c_str(), static_cast<int>(target_text.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(raw);
  if (rc != SQLITE_DONE) return discard(sqlite_error(db->get(), rc));
  statement.reset();
  db->reset();

  // VACUUM INTO does not sync its output; the copy must be on disk before it is published.
  fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return discard(DomainError::storage(fmt::format("{}: {}", target.string(), std::strerror(error))));
  }
  ::close(fd);
  return {};
}

Result<std::vector<std::uint8_t>> snapshot_image(const fs::path& database_path) {
  auto source = TRY(open_source(database_path));
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database memory(raw);
  if (rc != SQLITE_OK) return fail(sqlite_error(raw, rc));

  sqlite3_backup* backup = sqlite3_backup_init(memory.get(), "main", source.get(), "main");
  if (!backup) return fail(sqlite_error(memory.get(), SQLITE_ERROR));
  // One step copies every page under one read transaction of the source: a single consistent state.
  rc = sqlite3_backup_step(backup, -1);
  int finish = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(DomainError::storage(sqlite3_errstr(rc)));
  if (finish != SQLITE_OK) return fail(sqlite_error(memory.get(), finish));

  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(memory.get(), "main", &size, 0);
  if (!data) {
    if (size == 0) return std::vector<std::uint8_t>{};
    return fail(DomainError::storage("out of memory while copying the database image"));
  }
  std::vector<std::uint8_t> image(data, data + size);
  sqlite3_free(data);
  // The pages carry the live file's WAL marks (header bytes 18 and 19 = 2). The image holds every
  // committed page and has no log of its own, so it is marked as a rollback-journal database (1),
  // which lets it be opened, also read-only, as the single file it is.
  if (image.size() >= 100 && image[18] == 2 && image[19] == 2) {
    image[18] = 1;
    image[19] = 1;
  }
  return image;
}

}  // namespace mendavor::backup
