// The backup folder and its file names, shared by every backup and restore feature, and retention.
//
// Names: "mendavor_" + local time "%Y-%m-%d_%H-%M" + ".db" (plain) or ".db.enc" (encrypted). Names
// sort by their time, so name order is age order; retention relies on that.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

inline constexpr std::string_view kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

// The live database file: DATABASE_URL (read on every call; absent gives
// "sqlite:./data/mendavor.db") without a leading "sqlite:".
std::string resolve_database_path();

// The backup folder: the setting `backup_path` of company 'default' when not empty (relative to
// the working directory), else the folder of `database_path` ("." when it has none) joined with
// "backups". Creates nothing.
std::filesystem::path resolve_backup_dir(storage::Pool& pool, const std::filesystem::path& database_path);

// True when the last component of `path` is valid UTF-8, at least 9 bytes, begins with
// "mendavor_" and ends with ".db" or ".db.enc" (case-sensitive).
bool is_backup_file_name(const std::filesystem::path& path);

// "%Y-%m-%d_%H-%M" of `time` in the process's local time zone.
std::string backup_timestamp(clock::TimePoint time);

// `time` in strftime's `format`, in the process's local time zone or in UTC (file names and ids).
std::string format_time(clock::TimePoint time, const char* format, bool utc = false);

// "mendavor_{timestamp}.db" or "mendavor_{timestamp}.db.enc".
std::string backup_file_name(std::string_view timestamp, bool encrypted);

// Keeps the newest `keep_count` backup files of `folder` (plain and encrypted counted together)
// and deletes the older ones, oldest first, logging INFO "Removed old backup: {path}" or WARN
// "Failed to remove old backup {path}: {error}" (and going on). Only regular files whose names pass
// is_backup_file_name are looked at. A keep count of 0 switches retention off: nothing is deleted
// (deleting every backup, the one just written included, cannot be what anyone wants). A folder
// that cannot be listed changes nothing. Never fails.
void prune_backups(const std::filesystem::path& folder, std::size_t keep_count);

}  // namespace mendavor::backup
