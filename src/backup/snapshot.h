// Consistent copies of the live database, taken with SQLite's own online means on a connection of
// their own while the server keeps reading and writing.
//
// Both read inside one read transaction, so the copy is the database as of one commit, with every
// change that is still only in the write-ahead log, and never a half-checkpointed (torn) image. A
// plain file copy of a WAL database can be either. Writers are not blocked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/result.h"

namespace mendavor::backup {

// Writes a compacted copy of the database at `database_path` to the new file `target` (created
// with mode 0600; it must not exist) with VACUUM INTO, and flushes it to disk. The copy is in
// rollback-journal mode, a self-contained single file. On failure `target` is removed.
// Failure: Storage with SQLite's or the system's text (a missing database file is "unable to open
// database file"; the database file is never created here). Thread-safe.
Result<void> snapshot_to_file(const std::filesystem::path& database_path, const std::filesystem::path& target);

// The whole database image in memory, through the online backup API into a private in-memory
// database, marked as a rollback-journal database so that it opens as a single file. Failure:
// Storage as above. Memory: up to twice the database size while it runs. Thread-safe.
Result<std::vector<std::uint8_t>> snapshot_image(const std::filesystem::path& database_path);

}  // namespace mendavor::backup
