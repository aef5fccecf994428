// The backup folder and its file names, shared by every backup and restore feature, and retention.
//
// Names: "mendavor_" + local time "%Y-%m-%d_%H-%M" + ".db" (plain) or ".db.enc" (encrypted).
// Retention orders backups by the time their names record, and never deletes the one just written.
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
// and deletes the older ones, oldest first. Age is the time a name records ("mendavor_{%Y-%m-%d_%H-%M}"),
// plain before encrypted within one minute; a name that records no time counts as the oldest. The
// file `just_written` (a name in the folder, or empty) is always one of those kept: a clock set back
// or a backup copied in with a later name must never cost the backup that was just reported. Logs INFO "Removed old
// backup: {path}" or WARN "Failed to remove old backup {path}: {error}" (and going on). Only regular files whose names
// pass is_backup_file_name are looked at. A keep count of 0 switches retention off: nothing is deleted (deleting every
// backup, the one just written included, cannot be what anyone wants). A folder that cannot be listed changes nothing.
// Never fails.
void prune_backups(const std::filesystem::path& folder, std::size_t keep_count,
                   const std::filesystem::path& just_written = {});

// The hidden temporary name under which a backup `name` is written before it is renamed into place:
// ".{name}.tmp-{unique}". SQLite may put "{that}-journal" beside it.
std::string backup_temporary_name(std::string_view name, std::string_view unique);

// True for a backup's temporary file or its journal (".mendavor_*.tmp-*"), which only a backup that
// never finished leaves behind.
bool is_backup_temporary_name(const std::filesystem::path& path);

// Removes every backup temporary of `folder` (a crashed or killed backup's leftovers); run where no
// backup can be under way, at start. Logs INFO "Removed unfinished backup copy: {path}". Never fails.
void remove_backup_temporaries(const std::filesystem::path& folder);

}  // namespace mendavor::backup
