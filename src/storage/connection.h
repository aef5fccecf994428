// One SQLite connection with its prepared-statement cache.
//
// Not thread-safe: a connection serves one borrower at a time (the pool sees to that).
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "storage/row.h"
#include "storage/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mendavor::storage {

struct ConnectionOptions {
  std::string path;          // file path or ":memory:"
  int open_flags = 0;        // SQLITE_OPEN_* access mode flags
  bool memory = false;
  int busy_timeout_ms = 5000;
  std::size_t statement_cache_size = 100;
};

class Connection {
 public:
  // Opens the database and applies busy time-out, WAL, foreign keys and in-memory temporary data.
  // Failure: Storage with SQLite's message.
  static Result<std::unique_ptr<Connection>> open(const ConnectionOptions& options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement; the number of rows it changed.
  Result<std::int64_t> execute(std::string_view sql, const Params& params = {});
  // Runs one statement and copies out every row it yields.
  Result<std::vector<Row>> fetch_all(std::string_view sql, const Params& params = {});
  // The first row, or nothing.
  Result<std::optional<Row>> fetch_optional(std::string_view sql, const Params& params = {});
  // Runs several ';'-separated statements without parameters (schema scripts, PRAGMAs).
  Result<void> execute_batch(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  // True when no transaction is open on the connection.
  bool in_autocommit() const;

  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
  sqlite3* handle() const { return db_; }

 private:
  class StatementCache;
  Connection(sqlite3* db, std::size_t cache_size);

  // Runs `sql`, calling on_row for every result row; returns the change count.
  template <class OnRow>
  Result<std::int64_t> run(std::string_view sql, const Params& params, OnRow&& on_row);
  Result<sqlite3_stmt*> prepare(std::string_view sql);
  DomainError error(std::string_view what) const;

  sqlite3* db_;
  int busy_timeout_ms_ = 5000;  // read by the busy handler; constant after open
  std::unique_ptr<StatementCache> cache_;
  std::chrono::steady_clock::time_point opened_at_;
};

}  // namespace mendavor::storage
