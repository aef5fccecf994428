// The one pool of SQLite connections of the process, and the storage object that holds it.
//
// At most 5 connections (1 for an in-memory database, which is private to its connection).
// Checkpoints of the write-ahead log run on the pool's maintenance thread, on a connection of its
// own, not on the commit that happens to fill the log: under concurrent readers SQLite's own
// automatic checkpoint can run (and sync twice) after nearly every commit, tripling the syncs of a
// busy server, and a checkpoint that waited for an idle pooled connection never ran while every
// connection was busy.
//
// The log stays bounded although readers never stop. A passive checkpoint copies pages back but
// never starts the log over while any read transaction uses it, and on a busy server one always
// does: the log grew for as long as the load lasted. So once the log holds restart_pages, the
// maintenance thread starts it over. It first copies back what a passive checkpoint can while
// borrowers carry on. It then waits for the write lock, borrowers still carrying on (a writer
// that keeps it past restart_wait, such as a long import, makes the attempt give up without
// holding anyone up). Then (a RESTART checkpoint) the pool hands out no connection, the
// checkpoint takes the write lock when the current writer is done, copies the pages committed
// since and waits for the readers still inside the log to finish (statements that begin meanwhile
// read the database file alone and do not hold it up). The next commit writes the log over from
// the start of its file and cuts the file to journal_size_limit: a commit that writes over blocks
// the file has needs no change of the file's size, which would make its sync wait for the file
// system's journal. Its waits last at most restart_wait, so no borrower or writer is held up
// longer; a reader that stays longer (a backup, a long report) makes the attempt give up, and it
// is tried again after restart_retry. Once no commit has come for quiet_after, the same steps
// empty the log and cut its file to nothing (a TRUNCATE checkpoint), so the file does not keep its
// size after the load. When SQLite starts the log over by itself (no reader inside it at a
// commit), the file is cut to journal_size_limit.
// Borrowers are served in arrival order and wait at most 30 s (then a Storage error "pool timed
// out while waiting for an open connection"). Idle connections close after 10 minutes, and a
// connection retires at its first return after 30 minutes of age. Every connection runs in WAL
// mode with foreign keys on and a 5 s busy time-out, and knows the exact-decimal aggregate
// decimal_sum (storage/decimal_sum.h).
//
// Thread-safe: handles (shared_ptr<Pool>, and ledger::Books, which holds one) are copied freely
// between threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.h"
#include "storage/connection.h"
#include "storage/row.h"

namespace mendavor::storage {

struct PoolOptions {
  std::size_t max_connections = 5;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds idle_timeout{10 * 60'000};
  std::chrono::milliseconds max_lifetime{30 * 60'000};
  std::chrono::milliseconds slow_acquire{2'000};
  int checkpoint_pages = 1000;                        // the log size that asks for a checkpoint
  std::chrono::milliseconds checkpoint_spacing{200};  // at most one checkpoint per spacing
  // The log size (in pages, 16 MiB of 4 KiB pages) past which the log is started over.
  int restart_pages = 4096;
  std::chrono::milliseconds restart_wait{100};         // the longest a restart holds up borrowers
  std::chrono::milliseconds restart_retry{1000};       // after a restart that readers held up
  std::chrono::milliseconds quiet_after{2000};         // no commit for this long: the log is emptied
  std::int64_t journal_size_limit = 16 * 1024 * 1024;  // bytes the log file keeps once restarted
  // Called on the maintenance thread as a restart starts holding borrowers back (for tests).
  std::function<void()> on_restart;
};

class Pool;

// The statement operations, written once for the pool, a borrowed connection and a transaction.
// Derived must provide `template <class F> auto with_connection(F&& f)` that runs f(Connection&)
// and returns its Result (or the borrow's error).
template <class Derived>
class Executor {
 public:
  Result<std::int64_t> execute(std::string_view sql, const Params& params = {}) {
    return self().with_connection([&](Connection& c) { return c.execute(sql, params); });
  }
  Result<std::vector<Row>> fetch_all(std::string_view sql, const Params& params = {}) {
    return self().with_connection([&](Connection& c) { return c.fetch_all(sql, params); });
  }
  Result<std::optional<Row>> fetch_optional(std::string_view sql, const Params& params = {}) {
    return self().with_connection([&](Connection& c) { return c.fetch_optional(sql, params); });
  }
  // Exactly one row; no row is a Storage error "no rows returned by a query that expected to
  // return at least one row".
  Result<Row> fetch_one(std::string_view sql, const Params& params = {}) {
    auto row = fetch_optional(sql, params);
    if (!row) return std::unexpected(std::move(row).error());
    if (!*row) return std::unexpected(no_rows_error());
    return std::move(**row);
  }
  // The integer in the first column of the first row (COUNT(*) and the like).
  Result<std::int64_t> fetch_int(std::string_view sql, const Params& params = {}) {
    auto row = fetch_one(sql, params);
    if (!row) return std::unexpected(std::move(row).error());
    if (row->size() == 0 || !std::holds_alternative<std::int64_t>(row->at(0))) {
      return std::unexpected(DomainError::internal("expected an integer in the first column"));
    }
    return std::get<std::int64_t>(row->at(0));
  }
  // Hands every row's visit_rows() arguments to `visit` (see Connection::visit_rows).
  Result<void> visit_rows(std::string_view sql, const Params& params, const RowVisitor& visit) {
    return self().with_connection([&](Connection& c) { return c.visit_rows(sql, params, visit); });
  }
  Result<void> execute_batch(std::string_view sql) {
    return self().with_connection([&](Connection& c) { return c.execute_batch(sql); });
  }

 private:
  static DomainError no_rows_error() {
    return DomainError::storage("no rows returned by a query that expected to return at least one row");
  }
  Derived& self() { return static_cast<Derived&>(*this); }
};

// A connection borrowed from the pool; given back when destroyed. Move-only.
class Lease : public Executor<Lease> {
 public:
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = default;
  ~Lease();

  Connection& connection() { return *connection_; }
  template <class F>
  auto with_connection(F&& f) {
    return f(*connection_);
  }
  // Pool::file_still_named of the pool it came from.
  bool file_still_named();

 private:
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> connection_;
};

// A database transaction ("BEGIN" ... "COMMIT") on one borrowed connection. Abandoning it (the
// destructor without commit) rolls it back before the connection serves anyone else.
class DbTransaction : public Executor<DbTransaction> {
 public:
  explicit DbTransaction(Lease lease) : lease_(std::move(lease)) {}
  DbTransaction(DbTransaction&& other) noexcept : lease_(std::move(other.lease_)), finished_(other.finished_) {
    other.finished_ = true;
  }
  DbTransaction& operator=(DbTransaction&&) = delete;
  ~DbTransaction();

  // Sends COMMIT. On failure the transaction is rolled back when it is destroyed.
  Result<void> commit();
  // Commits, lets this process's writers that wait for the lock have it (let_waiting_writers_in),
  // and begins the next write transaction ("BEGIN IMMEDIATE") on the same connection, so that
  // bulk work committing in batches keeps its prepared statements. Failure: that of the commit or
  // the begin; a failed begin leaves the transaction finished.
  Result<void> commit_and_begin_next();
  template <class F>
  auto with_connection(F&& f) {
    return f(lease_.connection());
  }

 private:
  Lease lease_;
  bool finished_ = false;
};

class Pool : public Executor<Pool>, public std::enable_shared_from_this<Pool> {
 public:
  // Opens the first connection before returning, so a database that cannot be opened is found
  // at start. Failure: Storage with the reason.
  static Result<std::shared_ptr<Pool>> open(ConnectionOptions connection, PoolOptions options = {});
  ~Pool();

  // Borrows a connection (FIFO, at most acquire_timeout).
  Result<Lease> acquire();
  // Borrows a connection and sends "BEGIN" (deferred: the write lock comes with the first write).
  Result<DbTransaction> begin();
  // "BEGIN IMMEDIATE": takes the write lock at once, for a transaction that reads what it then
  // relies on while writing (a check that must still hold at the commit).
  Result<DbTransaction> begin_immediate();

  template <class F>
  auto with_connection(F&& f) -> decltype(f(std::declval<Connection&>())) {
    auto lease = acquire();
    if (!lease) return std::unexpected(std::move(lease).error());
    auto result = f(lease->connection());
    // A change committed on its own into a file found gone at its commit is not acknowledged.
    if (file_lost_.load(std::memory_order_relaxed)) return std::unexpected(file_gone_error());
    return result;
  }

  // Closes idle connections past their idle time-out or lifetime (also run by the maintenance
  // thread every min(idle_timeout, max_lifetime)).
  void prune_idle();

  // Whether the database path still names the file the pool opened (device and inode, one stat).
  // Once it does not (the file or its folder was moved or deleted), never again: every borrow and
  // every commit's end fails with Storage kDatabaseFileGone from then on, and an ERROR is logged
  // once. Checked at every borrow and after every commit. Always true for an in-memory database.
  bool file_still_named();
  static DomainError file_gone_error();

  // Figures for monitoring and tests.
  std::size_t open_connections() const;
  std::size_t idle_connections() const;
  std::size_t waiting_borrowers() const;
  const PoolOptions& options() const { return options_; }

 private:
  friend class Lease;
  struct Waiter;
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };

  Pool(ConnectionOptions connection, PoolOptions options);
  // Notes the identity of the file the first connection opened.
  void remember_file();
  void give_back(std::unique_ptr<Connection> connection);
  void release_slot_locked();
  // Hands idle connections, then free slots, to the waiting borrowers in arrival order.
  void serve_waiters_locked();
  void maintenance_loop();
  enum class CheckpointMode { passive, restart, truncate };
  struct Checkpointer;
  // Called by SQLite after each commit of a pooled connection: notes the log's size and asks for
  // a checkpoint once it holds checkpoint_pages. Never waits for more than the pool's mutex.
  static int on_wal_commit(void* pool, struct sqlite3* db, const char* schema, int pages);
  // The checkpoint the log needs now, if any.
  std::optional<CheckpointMode> due_checkpoint_locked(std::chrono::steady_clock::time_point now) const;
  // When the maintenance thread must look again although nothing wakes it.
  std::chrono::steady_clock::time_point next_look_locked(std::chrono::steady_clock::time_point next_prune) const;
  // Runs `mode` on the maintenance thread's own connection (opened on first use); true when it
  // finished, false when readers or the writer held it up past restart_wait.
  bool checkpoint(Checkpointer& checkpointer, CheckpointMode mode);
  // A checkpoint of `mode`, a restart or truncation with the steps around it (see the top of this
  // file); called and returns with `lock` (of mutex_) held. True when the checkpoint finished.
  bool run_checkpoint_locked(Checkpointer& checkpointer, CheckpointMode mode, std::unique_lock<std::mutex>& lock);
  // Opens a write transaction on the checkpointer's connection, waiting at most restart_wait for
  // another connection's; false when that one still holds the lock. True also when the
  // connection is not open yet or the lock fails for another reason (the checkpoint reports it).
  bool take_write_lock(Checkpointer& checkpointer);
  void after_checkpoint_locked(CheckpointMode mode, bool finished, std::chrono::steady_clock::time_point started);

  const ConnectionOptions connection_options_;
  ConnectionOptions reopen_options_;  // set before the pool is shared; later connections open no new file
  const PoolOptions options_;
  // The database file's identity, set before the pool is shared.
  bool file_known_ = false;
  std::uint64_t file_device_ = 0;
  std::uint64_t file_inode_ = 0;
  std::atomic<bool> file_lost_{false};

  mutable std::mutex mutex_;
  std::deque<Idle> idle_;        // guarded by mutex_; most recently returned at the back
  std::deque<Waiter*> waiters_;  // guarded by mutex_; arrival order
  std::size_t open_count_ = 0;   // guarded by mutex_; connections open or being opened
  bool stopping_ = false;        // guarded by mutex_
  bool checkpoint_due_ = false;  // guarded by mutex_
  bool holding_back_ = false;    // guarded by mutex_; no connection is handed out meanwhile
  // The log as the last commit left it (0: emptied since), and when; guarded by mutex_.
  int log_pages_ = 0;
  std::chrono::steady_clock::time_point last_commit_;
  std::chrono::steady_clock::time_point restart_after_;  // a held-up restart waits until then
  std::condition_variable maintenance_cv_;
  std::thread maintenance_;
};

}  // namespace mendavor::storage
