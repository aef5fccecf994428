// The files the start-up sequence decides on before the database opens: the log folder, the
// database path, and the hand-over of a restored database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::server {

inline constexpr std::string_view kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

// The folder of mendavor.log: the folder of the DATABASE_URL file when the variable is set, starts
// with "sqlite:" and its folder exists or can be created; else APPDATA/Mendavor when APPDATA is
// set; else the working directory. The folder is created when missing.
std::filesystem::path choose_log_folder(const std::optional<std::string>& database_url,
                                        const std::optional<std::string>& appdata,
                                        const std::filesystem::path& working_directory);

// The live database file of a URL: the text after "sqlite:", or the whole URL.
std::string database_path(std::string_view url);

// Swaps in `pending_restore.db` from the database's folder when it is there: the live file and its
// -wal/-shm companions move aside as pre_restore_<local %Y-%m-%d_%H-%M-%S>.db (so stale journal
// pages are never replayed onto the restored file), then the pending file becomes the live
// database. A pending file that fails the checks of a restore (backup::check_database_file: a
// damaged page, schema of its own) is left where it is and the live database stays; a failed
// activation moves the live files back. Logs what it does; never fails the start.
void activate_pending_restore(const std::filesystem::path& database_file);

}  // namespace mendavor::server
