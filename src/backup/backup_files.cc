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

constexpr std::string_view kBackupPrefix = "mendavor_";
constexpr std::size_t kTimestampLength = 16;  // "%Y-%m-%d_%H-%M"

// The time a backup name records, as its fixed-width text (so text order is time order); empty
// for a name that records none.
std::string recorded_time(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.size() < kBackupPrefix.size() + kTimestampLength) return {};
  std::string stamp = name.substr(kBackupPrefix.size(), kTimestampLength);
  static constexpr std::string_view kShape = "dddd-dd-dd_dd-dd";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if ((kShape[i] == 'd') != digit || (kShape[i] != 'd' && stamp[i] != kShape[i])) return {};
  }
  std::string_view rest = std::string_view(name).substr(kBackupPrefix.size() + kTimestampLength);
  return rest == ".db" || rest == ".db.enc" ? stamp : std::string{};
}

template <typename Keep>
std::vector<fs::path> regular_files(const fs::path& folder, Keep keep) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    if (keep(it->path())) found.push_back(it->path());
  }
  return found;
}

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

void prune_backups(const fs::path& folder, std::size_t keep_count, const fs::path& just_written) {
  if (keep_count == 0) return;
  auto backups = regular_files(folder, [](const fs::path& path) { return is_backup_file_name(path); });
  if (backups.size() <= keep_count) return;
  auto newest_first = [](const fs::path& a, const fs::path& b) {
    auto time_a = recorded_time(a);
    auto time_b = recorded_time(b);
    return time_a != time_b ? time_a > time_b : a > b;
  };
  std::sort(backups.begin(), backups.end(), newest_first);
  if (!just_written.empty()) {
    auto written = std::find_if(backups.begin(), backups.end(),
                                [&](const fs::path& path) { return path.filename() == just_written.filename(); });
    if (written != backups.end()) std::rotate(backups.begin(), written, written + 1);
  }
  // Oldest first among those beyond the kept ones.
  for (std::size_t i = backups.size(); i-- > keep_count;) {
    std::error_code remove_ec;
    if (fs::remove(backups[i], remove_ec) && !remove_ec) {
      log::info("Removed old backup: {}", backups[i].string());
    } else {
      if (!remove_ec) remove_ec = std::make_error_code(std::errc::no_such_file_or_directory);
      log::warn("Failed to remove old backup {}: {}", backups[i].string(), remove_ec.message());
    }
  }
}

std::string backup_temporary_name(std::string_view name, std::string_view unique) {
  return fmt::format(".{}.tmp-{}", name, unique);
}

bool is_backup_temporary_name(const fs::path& path) {
  std::string name = path.filename().string();
  return name.starts_with(".mendavor_") && name.find(".tmp-") != std::string::npos;
}

void remove_backup_temporaries(const fs::path& folder) {
  for (const auto& stray : regular_files(folder, [](const fs::path& path) { return is_backup_temporary_name(path); })) {
    std::error_code ec;
    if (fs::remove(stray, ec) && !ec) log::info("Removed unfinished backup copy: {}", stray.string());
  }
}

}  // namespace mendavor::backup
