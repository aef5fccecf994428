// Log folder, database path and the pending-restore hand-over.
#include "server/startup_files.h"

#include <array>
#include <fstream>
#include <vector>

#include "backup/restore_image.h"
#include "core/clock.h"
#include "core/log.h"

namespace mendavor::server {
namespace {

namespace fs = std::filesystem;

bool usable_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  return !ec && fs::is_directory(folder, ec);
}

std::string local_restore_stamp() {
  std::string compact = clock::local_stamp(clock::now());  // YYYYmmdd_HHMMSS
  return compact.substr(0, 4) + "-" + compact.substr(4, 2) + "-" + compact.substr(6, 2) + "_" + compact.substr(9, 2) +
         "-" + compact.substr(11, 2) + "-" + compact.substr(13, 2);
}

}  // namespace

fs::path choose_log_folder(const std::optional<std::string>& database_url, const std::optional<std::string>& appdata,
                           const fs::path& working_directory) {
  std::string file = database_url && database_url->starts_with("sqlite:") ? database_url->substr(7) : ".";
  fs::path parent = fs::path(file).parent_path();
  if (parent.empty()) return working_directory;
  if (usable_folder(parent)) return parent;
  if (appdata) {
    fs::path fallback = fs::path(*appdata) / "Mendavor";
    std::error_code ec;
    fs::create_directories(fallback, ec);
    return fallback;
  }
  return working_directory;
}

std::string database_path(std::string_view url) {
  if (url.starts_with("sqlite:")) url.remove_prefix(7);
  return std::string(url);
}

void activate_pending_restore(const fs::path& database_file) {
  fs::path folder = database_file.parent_path();
  fs::path pending = folder / "pending_restore.db";
  std::error_code ec;
  if (!fs::exists(pending, ec)) return;
  // The hand-over file is checked whole before the live database moves: a damaged or foreign image
  // must never take the place of a sound one.
  if (auto checked = backup::check_database_file(pending); !checked) {
    log::error(
        "Restore activation refused: {} is not a sound database of the books ({}); starting on the live "
        "database",
        pending.string(), checked.error().text());
    return;
  }

  // The live file and its journal companions move aside together.
  fs::path aside = folder / ("pre_restore_" + local_restore_stamp() + ".db");
  std::vector<std::pair<fs::path, fs::path>> moved;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path from = database_file.string() + suffix;
    fs::path to = aside.string() + suffix;
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, to, ec);
    if (ec) {
      log::error("Kon huidige database niet opzij zetten: {}", ec.message());
      // Without the live file aside, swapping in the pending one would mix old journal pages in.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ec);
      return;
    }
    moved.emplace_back(from, to);
    if (*suffix == '\0') log::info("Huidige database bewaard als {}", aside.string());
  }

  fs::rename(pending, database_file, ec);
  if (ec) {
    log::error("Restore activation failed: {}", ec.message());
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ec);
    return;
  }
  log::info("Pending restore geactiveerd — nieuwe live database: {}", database_file.string());
}

}  // namespace mendavor::server
