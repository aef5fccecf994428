// Keeping the planner's statistics fresh at a bounded cost.
#include "storage/statistics.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "storage/pool.h"

namespace mendavor::storage {

void optimize_statistics(Connection& connection) {
  (void)connection.execute_batch(fmt::format("PRAGMA analysis_limit = {}; PRAGMA optimize;", kAnalysisLimit));
}

namespace {

std::string analysis_sql(std::span<const std::string_view> tables) {
  std::string sql = fmt::format("PRAGMA analysis_limit = {};", kAnalysisLimit);
  for (std::string_view table : tables) sql += fmt::format(" ANALYZE {};", table);
  if (tables.empty()) sql += " ANALYZE;";
  return sql;
}

void log_not_refreshed(const Result<void>& done) {
  if (!done) log::at(log::Level::debug, "mendavor::storage", "statistics not refreshed: {}", done.error().message());
}

}  // namespace

void refresh_statistics(Pool& pool, std::span<const std::string_view> tables) {
  log_not_refreshed(pool.execute_batch(analysis_sql(tables)));
}

void refresh_statistics(DbTransaction& db, std::span<const std::string_view> tables) {
  log_not_refreshed(db.execute_batch(analysis_sql(tables)));
}

bool has_statistics(Connection& connection) {
  auto table = connection.fetch_optional("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'");
  if (!table || !*table) return false;
  auto rows = connection.fetch_optional("SELECT 1 FROM sqlite_stat1 LIMIT 1");
  return rows && *rows;
}

namespace {

// Whether `table` (one of our own) has rows and sqlite_stat1 has none for it.
bool lacks_statistics(Pool& pool, std::string_view table) {
  auto rows = pool.fetch_optional(fmt::format("SELECT 1 FROM {} LIMIT 1", table));
  if (!rows || !*rows) return false;
  auto analysed = pool.fetch_optional("SELECT 1 FROM sqlite_stat1 WHERE tbl = ?1 LIMIT 1", {table});
  return !analysed || !*analysed;  // no sqlite_stat1 table at all: no statistics either
}

}  // namespace

void refresh_unanalysed_books(Pool& pool) {
  std::vector<std::string_view> tables;
  for (std::string_view table : kBookingTables) {
    if (lacks_statistics(pool, table)) tables.push_back(table);
  }
  if (!tables.empty()) refresh_statistics(pool, tables);
}

}  // namespace mendavor::storage
