// One SQLite connection with its prepared-statement cache and its row visitor.
//
// Not thread-safe: a connection serves one borrower at a time (the pool sees to that).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
struct sqlite3_value;
struct sqlite3_context;

namespace mendavor::storage {

struct ConnectionOptions {
  std::string path;    // file path or ":memory:"
  int open_flags = 0;  // SQLITE_OPEN_* access mode flags
  bool memory = false;
  int busy_timeout_ms = 5000;
  std::size_t statement_cache_size = 100;
};

// The arguments of one row handed to a RowVisitor, read by position without copying. Valid only
// inside the visitor's call: the texts it hands out die with it.
class RowView {
 public:
  RowView(sqlite3_value** values, int count) : values_(values), count_(count) {}

  int size() const { return count_; }
  // The value as text (a number in its text form); nothing for NULL.
  std::optional<std::string_view> text(int index) const;
  // The value as an integer (SQLite's conversion: 0 for NULL or text that is no number).
  std::int64_t int64(int index) const;

 private:
  sqlite3_value** values_;
  int count_;
};

// Called once per row; returning false stops the statement early (without an error).
using RowVisitor = std::function<bool(const RowView&)>;

// Whether `error` is the database refusing a value it was given (a key or CHECK constraint, a text
// too long, a number out of range), not the database failing (I/O, a full disk, a lock). Reads
// SQLite's code from the text of a Storage error ("(code: N)"); any other error is not.
bool is_refused_value(const DomainError& error);

// The text of the Storage error that every use of the database gives once its file was moved or
// deleted under the running server (pool.h).
inline constexpr std::string_view kDatabaseFileGone = "the database file is no longer at its path";
// The text of the Storage error for memory that ran out in the server's own code (an allocation
// that failed), answered as SQLite's own out of memory is.
inline constexpr std::string_view kHandlerOutOfMemory = "memory ran out while handling the request";
// The text of the Storage error of a borrow that found no connection within the pool's time-out.
inline constexpr std::string_view kPoolTimedOut = "pool timed out while waiting for an open connection";

// What kind of database failure a Storage error is, as far as a client must be told: the disk is
// full, the database stayed locked past the busy time-out, memory ran out, the file is gone; every
// other failure (and any error that is not Storage) is `other`. Read from SQLite's code in the
// text ("(code: N)"), like is_refused_value.
enum class StorageFault { other, disk_full, busy, out_of_memory, file_gone };
StorageFault storage_fault(const DomainError& error);

class Connection {
 public:
  // Opens the database and applies busy time-out, WAL, foreign keys and in-memory temporary data.
  // Failure: Storage with SQLite's message.
  static Result<std::unique_ptr<Connection>> open(const ConnectionOptions& options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Every statement's failure: a table rule the data broke (unique key, reference, CHECK) as
  // constraint_error.h says, else Storage with SQLite's message.
  //
  // Runs one statement; the number of rows it changed.
  Result<std::int64_t> execute(std::string_view sql, const Params& params = {});
  // Runs one statement and copies out every row it yields.
  Result<std::vector<Row>> fetch_all(std::string_view sql, const Params& params = {});
  // The first row, or nothing.
  Result<std::optional<Row>> fetch_optional(std::string_view sql, const Params& params = {});
  // Runs `sql`, a statement whose only result is the aggregate visit_rows(...) over the rows it
  // reads ("SELECT visit_rows(tl.account_id, tl.amount) FROM ... WHERE ..."), and hands the
  // arguments of each row to `visit` from inside SQLite's aggregate step. No result row is built
  // or stepped per row, which makes folding a year of booking lines cheap. visit_rows() outside
  // this call fails its statement.
  Result<void> visit_rows(std::string_view sql, const Params& params, const RowVisitor& visit);
  // Runs several ';'-separated statements without parameters (schema scripts, PRAGMAs).
  Result<void> execute_batch(std::string_view sql);
  // Runs the query `select` here and, for every row it yields, the statement `insert` on `into`
  // with the row's values bound as ?1, ?2 ... exactly as they are stored (no value changes type or
  // passes through text); `after_row` runs after each insert, with the insert already reset (a
  // bulk writer may commit there). The rows inserted. REQUIRES: `into` is another connection.
  Result<std::int64_t> copy_rows_to(Connection& into, std::string_view select, const Params& params,
                                    std::string_view insert, const std::function<Result<void>()>& after_row);

  std::int64_t last_insert_rowid() const;
  // True when no transaction is open on the connection.
  bool in_autocommit() const;

  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
  sqlite3* handle() const { return db_; }

 private:
  class StatementCache;
  // The visitor of the visit_rows() call running on this connection; the SQL function's state.
  struct ActiveVisit {
    const RowVisitor* visitor = nullptr;
    bool stopped = false;
  };
  static void visit_step(sqlite3_context* context, int count, sqlite3_value** values);

  Connection(sqlite3* db, std::size_t cache_size);

  // Runs `sql`, calling on_row for every result row; returns the change count.
  template <class OnRow>
  Result<std::int64_t> run(std::string_view sql, const Params& params, OnRow&& on_row);
  Result<sqlite3_stmt*> prepare(std::string_view sql);
  DomainError error(std::string_view what) const;

  sqlite3* db_;
  int busy_timeout_ms_ = 5000;  // read by the busy handler; constant after open
  std::unique_ptr<StatementCache> cache_;
  ActiveVisit visit_;
  std::chrono::steady_clock::time_point opened_at_;
};

// Lets the writers of this process that wait for the write lock (in the busy handler) have it:
// returns once no connection has waited for a lock for a few milliseconds, or after `at_most`.
// Bulk work calls it between its batches, with no transaction open, so that another company's
// booking goes in between two batches instead of retrying against the next.
void let_waiting_writers_in(std::chrono::milliseconds at_most);

// The process-wide SQLite settings, made once, before SQLite's first use: a later call is refused
// by SQLite and changes nothing. Connection::open makes them; code that uses SQLite before the
// first connection opens (a VFS of its own, an automatic extension) calls this first.
void configure_sqlite();

}  // namespace mendavor::storage
