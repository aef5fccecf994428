// Backup folder, file names and retention.
#include "backup/backup_files.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/validation.h"
#include "storage/database_url.h"
#include "storage/settings.h"

namespace mendavor::backup {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string resolve_database_path() {
  const char* url = std::getenv("DATABASE_URL");
  std::string_view value = url ? std::string_view(url) : kDefaultDatabaseUrl;
  return storage::database_path_from_url(value);
}

fs::path resolve_backup_dir(storage::Pool& pool, const fs::path& database_path) {
  std::string configured = storage::get_setting(pool, "default", "backup_path", "");
  if (!configured.empty()) return fs::path(configured);
  fs::path parent = database_path.parent_path();
  return (parent.empty() ? fs::path(".") : parent) / "backups";
}

bool is_backup_file_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.size() < 9 || !is_valid_utf8(name)) return false;
  std::string_view view(name);
  return view.starts_with("mendavor_") && (view.ends_with(".db") || view.ends_with(".db.enc"));
}

std::string format_time(clock::TimePoint time, const char* format, bool utc) {
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
  std::tm parts{};
  if (utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

std::string backup_timestamp(clock::TimePoint time) {
  return format_time(time, "%Y-%m-%d_%H-%M");
}

std::string backup_file_name(std::string_view timestamp, bool encrypted) {
  return fmt::format("mendavor_{}{}", timestamp, encrypted ? ".db.enc" : ".db");
}

void prune_backups(const fs::path& folder, std::size_t keep_count) {
  if (keep_count == 0) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> backups;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    if (is_backup_file_name(it->path())) backups.push_back(it->path());
  }
  if (backups.size() <= keep_count) return;
  std::sort(backups.begin(), backups.end());
  for (std::size_t i = 0; i < backups.size() - keep_count; ++i) {
    std::error_code remove_ec;
    if (fs::remove(backups[i], remove_ec) && !remove_ec) {
      log::info("Removed old backup: {}", backups[i].string());
    } else {
      if (!remove_ec) remove_ec = std::make_error_code(std::errc::no_such_file_or_directory);
      log::warn("Failed to remove old backup {}: {}", backups[i].string(), remove_ec.message());
    }
  }
}

}  // namespace mendavor::backup
