// The route of the administrator's monitor under /api/v1/monitor: one snapshot of the running
// server (process, machine, database files and row counts, uptime, version, last backup),
// computed afresh on every call. Only the permission check can fail it; every figure after that
// degrades to 0, null or "unknown" instead.
#include "api/routes/mounts.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/request_context.h"
#include "api/router.h"
#include "api/system_info.h"
#include "core/clock.h"
#include "core/validation.h"
#include "core/version.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/database_url.h"
#include "storage/settings.h"
#include "storage/table_counts.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

Reply monitor_status(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/status", monitor_status},
};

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

void text_or_null(json::Writer& w, std::string_view text) {
  if (text.empty()) {
    w.null();
  } else {
    w.string(text);
  }
}

void write_process_and_system(json::Writer& w, const SystemSnapshot& snapshot) {
  w.key("process");
  w.begin_object();
  w.key("pid");
  w.unsigned_integer(snapshot.pid);
  w.key("rss_bytes");
  w.unsigned_integer(snapshot.rss_bytes);
  w.key("vsz_bytes");
  w.unsigned_integer(snapshot.vsz_bytes);
  w.key("cpu_pct");
  if (snapshot.cpu_pct) {
    w.number(*snapshot.cpu_pct);
  } else {
    w.null();
  }
  w.end_object();

  w.key("system");
  w.begin_object();
  w.key("total_ram_bytes");
  w.unsigned_integer(snapshot.total_ram_bytes);
  w.key("available_ram_bytes");
  w.unsigned_integer(snapshot.available_ram_bytes);
  w.key("cpu_cores");
  w.unsigned_integer(snapshot.cpu_cores);
  w.key("os");
  w.string(snapshot.os);
  w.end_object();
}

void write_database(json::Writer& w, storage::Pool& pool) {
  std::string path = database_path();
  FileFacts database = file_facts(path);
  std::uint64_t db_bytes = database.size;
  std::uint64_t wal_bytes = file_facts(path + "-wal").size;
  std::uint64_t shm_bytes = file_facts(path + "-shm").size;

  w.key("database");
  w.begin_object();
  w.key("path");
  w.string(path);
  w.key("db_bytes");
  w.unsigned_integer(db_bytes);
  w.key("wal_bytes");
  w.unsigned_integer(wal_bytes);
  w.key("shm_bytes");
  w.unsigned_integer(shm_bytes);
  w.key("total_bytes");
  w.unsigned_integer(db_bytes + wal_bytes + shm_bytes);
  w.key("modified");
  if (database.modified) {
    w.string(clock::to_rfc3339(*database.modified));
  } else {
    w.null();
  }
  w.key("tables");
  w.begin_array();
  for (const storage::TableCount& count : storage::count_table_rows(pool)) {
    w.begin_object();
    w.key("table");
    w.string(count.table);
    w.key("rows");
    w.integer(count.rows.value_or(0));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_backup(json::Writer& w, storage::Pool& pool) {
  std::string last_at = storage::get_setting(pool, "default", "monitor.last_backup_at", "");
  std::int64_t last_bytes = setting_integer(pool, "monitor.last_backup_bytes");
  std::int64_t last_duration_ms = setting_integer(pool, "monitor.last_backup_duration_ms");
  std::string last_status = storage::get_setting(pool, "default", "monitor.last_backup_status", "");
  bool last_encrypted = storage::get_setting(pool, "default", "monitor.last_backup_encrypted", "false") == "true";

  w.key("backup");
  w.begin_object();
  w.key("last_at");
  text_or_null(w, last_at);
  w.key("last_bytes");
  w.integer(last_bytes);
  w.key("last_duration_ms");
  w.integer(last_duration_ms);
  w.key("last_status");
  text_or_null(w, last_status);
  w.key("last_encrypted");
  w.boolean(last_encrypted);
  w.end_object();
}

// GET /status: administrators only (admin.settings in company `default`); no figure is computed
// before that check passes.
Reply monitor_status(RequestContext& ctx) {
  TRY(ctx.require_global_permission("admin.settings"));
  SystemSnapshot snapshot = take_system_snapshot(linux_system_sources());

  json::Writer w;
  w.begin_object();
  write_process_and_system(w, snapshot);
  write_database(w, ctx.pool());
  auto alive = std::chrono::duration_cast<std::chrono::seconds>(clock::now() - ctx.state().started_at);
  w.key("uptime_seconds");
  w.unsigned_integer(alive.count() > 0 ? static_cast<std::uint64_t>(alive.count()) : 0);
  w.key("version");
  w.string(kProgramVersion);
  write_backup(w, ctx.pool());
  w.key("timestamp");
  w.string(clock::now_rfc3339());
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_monitor(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
