// Row counts of the monitored tables.
#include "storage/table_counts.h"

#include <string>

#include "storage/pool.h"

namespace mendavor::storage {

std::vector<TableCount> count_table_rows(Pool& pool) {
  std::vector<TableCount> counts;
  counts.reserve(kCountedTables.size());
  for (std::string_view table : kCountedTables) {
    auto rows = pool.fetch_int("SELECT COUNT(*) FROM " + std::string(table));
    counts.push_back({table, rows ? std::optional<std::int64_t>(*rows) : std::nullopt});
  }
  return counts;
}

}  // namespace mendavor::storage
