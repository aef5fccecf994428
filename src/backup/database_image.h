// The live database file as one consistent image, for a download of the whole database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

// The file of the live database that `pool` has open, as SQLite names it (absolute). Failure:
// Storage "the database is not a file" for an in-memory database; Storage when no connection can
// be borrowed. Thread-safe.
Result<std::filesystem::path> live_database_path(storage::Pool& pool);

// The image of the database file that `pool` has open (the file the server really uses, however
// DATABASE_URL named it), taken with snapshot_image: one commit's state, including what is still
// only in the write-ahead log, in rollback-journal mode so that it opens as a single file.
// Failure: Storage "the database is not a file" for an in-memory database; Storage from the
// snapshot. Memory: up to twice the database size. Thread-safe.
Result<std::vector<std::uint8_t>> live_database_image(storage::Pool& pool);

}  // namespace mendavor::backup
