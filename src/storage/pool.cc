// The connection pool: FIFO hand-out with a time-out, connection tests, idle and lifetime
// retirement, and the transaction guard.
#include "storage/pool.h"

#include <algorithm>
#include <thread>

#include <sys/stat.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include "core/log.h"
#include "storage/statistics.h"

namespace mendavor::storage {
namespace {
using Clock = std::chrono::steady_clock;
}

struct Pool::Waiter {
  std::condition_variable cv;
  std::unique_ptr<Connection> connection;  // handed over by give_back
  bool may_open = false;                   // granted a free slot to open a new connection
};

Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

bool Lease::file_still_named() {
  return !pool_ || pool_->file_still_named();
}

Lease::~Lease() {
  if (pool_ && connection_) pool_->give_back(std::move(connection_));
}

DbTransaction::~DbTransaction() {
  // An abandoned transaction is rolled back before its connection serves anyone else.
  if (!finished_) (void)execute("ROLLBACK");
}

Result<void> DbTransaction::commit() {
  TRY(execute("COMMIT"));
  finished_ = true;
  // A commit into a file that no longer lies at the database path is lost at the next start: it
  // must not be acknowledged.
  if (!lease_.file_still_named()) return fail(Pool::file_gone_error());
  return {};
}

Result<void> DbTransaction::commit_and_begin_next() {
  TRY(commit());
  // Long enough for the writers waiting now (a booking holds the lock for about a millisecond),
  // short beside a batch: writers that never stop coming must not starve the bulk work.
  let_waiting_writers_in(std::chrono::milliseconds(20));
  TRY(execute("BEGIN IMMEDIATE"));
  finished_ = false;
  return {};
}

Pool::Pool(ConnectionOptions connection, PoolOptions options)
    : connection_options_(std::move(connection)), reopen_options_(connection_options_), options_(options) {}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  maintenance_cv_.notify_all();
  if (maintenance_.joinable()) maintenance_.join();
  for (auto& idle : idle_) {
    sqlite3_wal_hook(idle.connection->handle(), nullptr, nullptr);  // the pool is going
    optimize_statistics(*idle.connection);
  }
}

Result<std::shared_ptr<Pool>> Pool::open(ConnectionOptions connection, PoolOptions options) {
  // An in-memory database is private to its connection: more than one would be separate databases.
  if (connection.memory) options.max_connections = 1;
  std::shared_ptr<Pool> pool(new Pool(std::move(connection), options));
  // Open the first connection now, so a database that cannot be opened is found at start.
  {
    auto first = pool->acquire();
    if (!first) return std::unexpected(std::move(first).error());
  }
  pool->remember_file();
  pool->maintenance_ = std::thread([raw = pool.get()] { raw->maintenance_loop(); });
  return pool;
}

void Pool::remember_file() {
  struct stat info {};
  if (connection_options_.memory || ::stat(connection_options_.path.c_str(), &info) != 0) return;
  file_device_ = info.st_dev;
  file_inode_ = info.st_ino;
  file_known_ = true;
  // From now on a connection opens the file that is there or fails: one that created a new empty
  // file at the path would hide that the books are gone.
  if (reopen_options_.open_flags == 0) reopen_options_.open_flags = SQLITE_OPEN_READWRITE;
}

DomainError Pool::file_gone_error() {
  return DomainError::storage(std::string(kDatabaseFileGone));
}

bool Pool::file_still_named() {
  if (!file_known_) return true;
  if (file_lost_.load(std::memory_order_relaxed)) return false;
  struct stat info {};
  if (::stat(connection_options_.path.c_str(), &info) == 0 && info.st_dev == file_device_ &&
      info.st_ino == file_inode_) {
    return true;
  }
  if (!file_lost_.exchange(true)) {
    log::error(
        "The database file {} was moved or deleted while the server ran: every request that needs the database is "
        "refused from now on (503) "
        "and nothing is written at that path. Put the file back (or restore a backup) and restart the server.",
        connection_options_.path);
  }
  return false;
}

Result<Lease> Pool::acquire() {
  if (!file_still_named()) return fail(Pool::file_gone_error());
  const auto started = Clock::now();
  const auto deadline = started + options_.acquire_timeout;
  std::unique_ptr<Connection> connection;
  bool open_new = false;
  std::vector<std::unique_ptr<Connection>> broken;  // closed outside the lock
  {
    std::unique_lock lock(mutex_);
    if (waiters_.empty() && !holding_back_) {
      // Test idle connections before hand-out: one left inside a transaction, or past its
      // lifetime, is closed instead.
      while (!idle_.empty() && !connection) {
        auto candidate = std::move(idle_.back().connection);
        idle_.pop_back();
        if (candidate->in_autocommit() && started - candidate->opened_at() < options_.max_lifetime) {
          connection = std::move(candidate);
        } else {
          broken.push_back(std::move(candidate));
          --open_count_;
        }
      }
      if (!connection && open_count_ < options_.max_connections) {
        ++open_count_;
        open_new = true;
      }
    }
    if (!connection && !open_new) {
      Waiter waiter;
      waiters_.push_back(&waiter);
      while (!waiter.connection && !waiter.may_open) {
        if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout && !waiter.connection && !waiter.may_open) {
          waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
          return fail(DomainError::storage(std::string(kPoolTimedOut)));
        }
      }
      connection = std::move(waiter.connection);
      open_new = waiter.may_open;
    }
  }
  broken.clear();

  if (open_new) {
    auto opened = Connection::open(reopen_options_);
    if (!opened) {
      std::lock_guard lock(mutex_);
      release_slot_locked();
      return std::unexpected(std::move(opened).error());
    }
    connection = std::move(*opened);
    if (!connection_options_.memory) {
      // Replaces SQLite's automatic checkpoint (see the file comment).
      sqlite3_wal_hook(connection->handle(), &Pool::on_wal_commit, this);
      // When this connection starts the log over, the file is cut back to this size.
      (void)connection->execute(fmt::format("PRAGMA journal_size_limit = {}", options_.journal_size_limit));
    }
  }

  auto waited = Clock::now() - started;
  if (waited > options_.slow_acquire) {
    log::at(log::Level::warn, "mendavor::storage",
            "acquired connection, but time to acquire exceeded slow threshold (aquired_after_secs: {:.3}, "
            "slow_acquire_threshold_secs: {:.3})",
            std::chrono::duration<double>(waited).count(),
            std::chrono::duration<double>(options_.slow_acquire).count());
  }
  return Lease(shared_from_this(), std::move(connection));
}

Result<DbTransaction> Pool::begin() {
  Lease lease = TRY(acquire());
  TRY(lease.execute("BEGIN"));
  return DbTransaction(std::move(lease));
}

Result<DbTransaction> Pool::begin_immediate() {
  Lease lease = TRY(acquire());
  TRY(lease.execute("BEGIN IMMEDIATE"));
  return DbTransaction(std::move(lease));
}

void Pool::give_back(std::unique_ptr<Connection> connection) {
  // The return test: finish a pending rollback; a connection that stays inside a transaction, or
  // that has reached its lifetime, is closed.
  if (!connection->in_autocommit()) (void)connection->execute("ROLLBACK");
  bool keep = connection->in_autocommit() && Clock::now() - connection->opened_at() < options_.max_lifetime;

  std::unique_lock lock(mutex_);
  if (!keep) {
    release_slot_locked();
    lock.unlock();
    if (connection->in_autocommit()) optimize_statistics(*connection);
    connection.reset();
    return;
  }
  idle_.push_back(Idle{std::move(connection), Clock::now()});
  serve_waiters_locked();
}

void Pool::release_slot_locked() {
  --open_count_;
  serve_waiters_locked();
}

void Pool::serve_waiters_locked() {
  while (!waiters_.empty() && !holding_back_) {
    Waiter* next = waiters_.front();
    if (!idle_.empty()) {
      next->connection = std::move(idle_.back().connection);
      idle_.pop_back();
    } else if (open_count_ < options_.max_connections) {
      next->may_open = true;
      ++open_count_;
    } else {
      return;
    }
    waiters_.pop_front();
    next->cv.notify_one();
  }
}

void Pool::prune_idle() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - it->since > options_.idle_timeout || now - it->connection->opened_at() > options_.max_lifetime) {
        closing.push_back(std::move(it->connection));
        it = idle_.erase(it);
        release_slot_locked();
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : closing) optimize_statistics(*connection);
}

int Pool::on_wal_commit(void* self, sqlite3*, const char*, int pages) {
  auto* pool = static_cast<Pool*>(self);
  pool->file_still_named();  // at every commit's end: a lost file is noted before the next use
  bool wake = false;
  {
    std::lock_guard lock(pool->mutex_);
    // The first commit into an empty log starts the quiet-time count; a full log asks for a copy.
    wake = pool->log_pages_ == 0 || (pages >= pool->options_.checkpoint_pages && !pool->checkpoint_due_);
    if (pages >= pool->options_.checkpoint_pages) pool->checkpoint_due_ = true;
    pool->log_pages_ = pages;
    pool->last_commit_ = Clock::now();
  }
  if (wake) pool->maintenance_cv_.notify_all();
  return SQLITE_OK;
}

std::optional<Pool::CheckpointMode> Pool::due_checkpoint_locked(Clock::time_point now) const {
  const bool may_start_over = now >= restart_after_;  // a restart or truncation held up waits
  if (log_pages_ >= options_.restart_pages && may_start_over) return CheckpointMode::restart;
  if (checkpoint_due_) return CheckpointMode::passive;
  if (log_pages_ > 0 && now - last_commit_ >= options_.quiet_after && may_start_over) return CheckpointMode::truncate;
  return std::nullopt;
}

Clock::time_point Pool::next_look_locked(Clock::time_point next_prune) const {
  if (log_pages_ == 0) return next_prune;
  auto quiet = std::max(last_commit_ + options_.quiet_after, restart_after_);
  if (log_pages_ >= options_.restart_pages) quiet = restart_after_;
  return std::min(next_prune, quiet);
}

// The maintenance thread's own connection, and the deadline its busy handler keeps to.
struct Pool::Checkpointer {
  std::unique_ptr<Connection> connection;
  Clock::time_point deadline;

  // Waits in short steps until the deadline of the checkpoint in progress, across every lock it
  // waits for (SQLite asks again for each one: the writer's, then each reader's).
  static int wait_until_deadline(void* self, int) {
    if (Clock::now() >= static_cast<Checkpointer*>(self)->deadline) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 1;
  }
};

bool Pool::checkpoint(Checkpointer& checkpointer, CheckpointMode mode) {
  if (!checkpointer.connection) {
    auto opened = Connection::open(reopen_options_);
    if (!opened) {
      log::at(log::Level::warn, "mendavor::storage", "checkpoint connection failed: {}", opened.error().message());
      return false;
    }
    checkpointer.connection = std::move(*opened);
    sqlite3_busy_handler(checkpointer.connection->handle(), &Checkpointer::wait_until_deadline, &checkpointer);
  }
  // PASSIVE copies what no reader still needs and never waits. RESTART and TRUNCATE hold back
  // writers, copy everything and wait for the readers inside the log, all within restart_wait;
  // TRUNCATE then cuts the file to nothing. RESTART leaves the file to be written over from its
  // start (the next commit cuts it to journal_size_limit): a commit that only writes over blocks
  // the file has syncs its data alone, where one that makes the file longer also waits for the
  // file system's journal.
  const int sqlite_mode = mode == CheckpointMode::passive   ? SQLITE_CHECKPOINT_PASSIVE
                          : mode == CheckpointMode::restart ? SQLITE_CHECKPOINT_RESTART
                                                            : SQLITE_CHECKPOINT_TRUNCATE;
  checkpointer.deadline = Clock::now() + options_.restart_wait;
  int rc = sqlite3_wal_checkpoint_v2(checkpointer.connection->handle(), nullptr, sqlite_mode, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    log::at(log::Level::warn, "mendavor::storage", "checkpoint failed: {}", sqlite3_errstr(rc));
  }
  return rc == SQLITE_OK;
}

void Pool::after_checkpoint_locked(CheckpointMode mode, bool finished, Clock::time_point started) {
  checkpoint_due_ = false;  // a passive one copied what it could; commits meanwhile ask again
  if (mode == CheckpointMode::passive) return;
  if (!finished) {
    restart_after_ = Clock::now() + options_.restart_retry;
    return;
  }
  // A commit after the start reported the size of the new log itself. A restarted log keeps its
  // file until the next commit writes it over, so it still counts as one page: quiet time then
  // empties the file.
  if (last_commit_ <= started) log_pages_ = mode == CheckpointMode::restart ? 1 : 0;
}

bool Pool::take_write_lock(Checkpointer& checkpointer) {
  if (!checkpointer.connection) return true;  // the checkpoint opens it and reports why not
  checkpointer.deadline = Clock::now() + options_.restart_wait;
  const int rc = sqlite3_exec(checkpointer.connection->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK || rc == SQLITE_BUSY) return rc == SQLITE_OK;
  // Not a writer in the way: the checkpoint itself runs and reports what is wrong.
  log::at(log::Level::warn, "mendavor::storage", "checkpoint write lock failed: {}", sqlite3_errstr(rc));
  return true;
}

bool Pool::run_checkpoint_locked(Checkpointer& checkpointer, CheckpointMode mode, std::unique_lock<std::mutex>& lock) {
  if (mode == CheckpointMode::passive) {
    lock.unlock();
    const bool finished = checkpoint(checkpointer, mode);
    lock.lock();
    return finished;
  }
  lock.unlock();
  // A restart first copies back what it can while borrowers carry on, so that the borrowers it
  // then holds up wait only for the readers and the pages committed since, not for the copy of a
  // whole log (about half a second for the 90 MiB an outside bulk write can leave).
  (void)checkpoint(checkpointer, CheckpointMode::passive);
  // The write lock is awaited before borrowers are held back: while another connection writes for
  // long (an import, another process) the restart could only wait out restart_wait with every
  // borrower held up, again after each restart_retry; now it waits alone and tries again later.
  // The lock is let go once borrowers are held back, so no new writer takes it before the
  // restart does.
  const bool locked = take_write_lock(checkpointer);
  lock.lock();
  if (!locked) return false;
  // Borrowers wait while the log is emptied: the writer's turn at the lock comes at once, and the
  // readers inside the log finish without new ones taking their place.
  holding_back_ = true;
  lock.unlock();
  if (checkpointer.connection)
    (void)sqlite3_exec(checkpointer.connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  if (options_.on_restart) options_.on_restart();
  const bool finished = checkpoint(checkpointer, mode);
  lock.lock();
  holding_back_ = false;
  serve_waiters_locked();
  return finished;
}

void Pool::maintenance_loop() {
  Checkpointer checkpointer;
  auto prune_period = std::min(options_.idle_timeout, options_.max_lifetime);
  auto next_prune = Clock::now() + prune_period;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto now = Clock::now();
    if (auto mode = due_checkpoint_locked(now)) {
      const bool finished = run_checkpoint_locked(checkpointer, *mode, lock);
      after_checkpoint_locked(*mode, finished, now);
      // Commits meanwhile coalesce into the next checkpoint, at most one per spacing.
      if (maintenance_cv_.wait_for(lock, options_.checkpoint_spacing, [this] { return stopping_; })) break;
    }
    if (Clock::now() >= next_prune) {
      lock.unlock();
      prune_idle();
      lock.lock();
      next_prune = Clock::now() + prune_period;
    }
    if (!due_checkpoint_locked(Clock::now())) maintenance_cv_.wait_until(lock, next_look_locked(next_prune));
  }
}

std::size_t Pool::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_count_;
}

std::size_t Pool::idle_connections() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t Pool::waiting_borrowers() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace mendavor::storage
