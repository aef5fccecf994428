// The live database's file, found from the pool's own connection and copied through a snapshot.
#include "backup/database_image.h"

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "backup/snapshot.h"
#include "storage/pool.h"

namespace mendavor::backup {

Result<std::filesystem::path> live_database_path(storage::Pool& pool) {
  auto path = pool.with_connection([](storage::Connection& connection) -> Result<std::string> {
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    return std::string(file ? file : "");
  });
  if (!path) return std::unexpected(std::move(path).error());
  if (path->empty()) return fail(DomainError::storage("the database is not a file"));
  return std::filesystem::path(*path);
}

Result<std::vector<std::uint8_t>> live_database_image(storage::Pool& pool) {
  return snapshot_image(TRY(live_database_path(pool)));
}

}  // namespace mendavor::backup
