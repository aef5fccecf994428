// One snapshot of the running server for the administrator's monitor: the process, the machine,
// the database files and row counts, the uptime, the version and the last backup, computed afresh
// on every call. Nothing fails: every figure degrades to 0, nothing or "unknown" instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/system_info.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::monitor {

struct ProcessFigures {
  std::uint64_t pid = 0;
  std::uint64_t rss_bytes = 0;
  std::uint64_t vsz_bytes = 0;
  std::optional<double> cpu_pct;
};

struct MachineFigures {
  std::uint64_t total_ram_bytes = 0;
  std::uint64_t available_ram_bytes = 0;
  std::uint32_t cpu_cores = 0;
  std::string os;
};

struct TableRows {
  std::string table;
  std::int64_t rows = 0;  // 0 when the count failed
};

// The live database file and its WAL and shared-memory files (0 bytes for one that cannot be
// examined; nothing opened).
struct DatabaseFigures {
  std::string path;
  std::uint64_t db_bytes = 0;
  std::uint64_t wal_bytes = 0;
  std::uint64_t shm_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::optional<std::string> modified;  // RFC 3339; nothing when the file cannot be examined
  std::vector<TableRows> tables;
};

// The record the backups leave in company `default` (backup/backup_monitor.h); a text that is no
// integer counts as 0, an empty text as nothing.
struct LastBackup {
  std::optional<std::string> last_at;
  std::int64_t last_bytes = 0;
  std::int64_t last_duration_ms = 0;
  std::optional<std::string> last_status;
  bool last_encrypted = false;
};

struct MonitorStatus {
  ProcessFigures process;
  MachineFigures system;
  DatabaseFigures database;
  std::uint64_t uptime_seconds = 0;
  std::string version;
  LastBackup backup;
  std::string timestamp;  // now, RFC 3339
};

// The snapshot of the server that started at `started_at`. Thread-safe.
MonitorStatus take_monitor_status(storage::Pool& pool, std::chrono::system_clock::time_point started_at);

}  // namespace mendavor::monitor
