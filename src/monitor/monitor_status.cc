// The monitor's snapshot: the system readings, the database files, the settings of the last backup.
#include "monitor/monitor_status.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "core/clock.h"
#include "core/validation.h"
#include "core/version.h"
#include "json/record.h"
#include "storage/database_url.h"
#include "storage/settings.h"
#include "storage/table_counts.h"

namespace mendavor::monitor {
namespace {

constexpr std::string_view kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

// The live database file, named as the start-up and the backups name it: DATABASE_URL (when set
// and valid UTF-8, else the default URL) without its "sqlite:".
std::string database_path() {
  const char* url = std::getenv("DATABASE_URL");
  std::string_view value = url != nullptr && is_valid_utf8(url) ? std::string_view(url) : kDefaultDatabaseUrl;
  return storage::database_path_from_url(value);
}

struct FileFacts {
  std::uint64_t size = 0;
  std::optional<clock::TimePoint> modified;
};

// Size and modification time of `path`; zero and nothing when it cannot be examined. Nothing is
// opened.
FileFacts file_facts(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return {};
  auto since_epoch = std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
  return {static_cast<std::uint64_t>(facts.st_size), clock::TimePoint(since_epoch)};
}

// A setting of company `default` read as a signed 64-bit integer ("+"/"-" and digits only); 0
// for anything else.
std::int64_t setting_integer(storage::Pool& pool, std::string_view key) {
  std::int64_t value = 0;
  std::string ignored;
  if (!json::TextCodec<std::int64_t>::parse(storage::get_setting(pool, "default", key, "0"), value, ignored)) return 0;
  return value;
}

std::optional<std::string> unless_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

DatabaseFigures database_figures(storage::Pool& pool) {
  DatabaseFigures figures;
  figures.path = database_path();
  FileFacts database = file_facts(figures.path);
  figures.db_bytes = database.size;
  figures.wal_bytes = file_facts(figures.path + "-wal").size;
  figures.shm_bytes = file_facts(figures.path + "-shm").size;
  figures.total_bytes = figures.db_bytes + figures.wal_bytes + figures.shm_bytes;
  if (database.modified) figures.modified = clock::to_rfc3339(*database.modified);
  for (const storage::TableCount& count : storage::count_table_rows(pool)) {
    figures.tables.push_back({std::string(count.table), count.rows.value_or(0)});
  }
  return figures;
}

LastBackup last_backup(storage::Pool& pool) {
  LastBackup backup;
  backup.last_at = unless_empty(storage::get_setting(pool, "default", "monitor.last_backup_at", ""));
  backup.last_bytes = setting_integer(pool, "monitor.last_backup_bytes");
  backup.last_duration_ms = setting_integer(pool, "monitor.last_backup_duration_ms");
  backup.last_status = unless_empty(storage::get_setting(pool, "default", "monitor.last_backup_status", ""));
  backup.last_encrypted = storage::get_setting(pool, "default", "monitor.last_backup_encrypted", "false") == "true";
  return backup;
}

}  // namespace

MonitorStatus take_monitor_status(storage::Pool& pool, std::chrono::system_clock::time_point started_at) {
  const SystemSnapshot snapshot = take_system_snapshot(linux_system_sources());
  MonitorStatus status;
  status.process = {snapshot.pid, snapshot.rss_bytes, snapshot.vsz_bytes, snapshot.cpu_pct};
  status.system = {snapshot.total_ram_bytes, snapshot.available_ram_bytes, snapshot.cpu_cores, snapshot.os};
  status.database = database_figures(pool);
  auto alive = std::chrono::duration_cast<std::chrono::seconds>(clock::now() - started_at);
  status.uptime_seconds = alive.count() > 0 ? static_cast<std::uint64_t>(alive.count()) : 0;
  status.version = kProgramVersion;
  status.backup = last_backup(pool);
  status.timestamp = clock::now_rfc3339();
  return status;
}

}  // namespace mendavor::monitor
