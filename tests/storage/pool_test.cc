#include "storage/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "ledger/books.h"
#include "storage/database_url.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

using namespace std::chrono_literals;
using mendavor::testing::TempDir;

std::string file_url(const TempDir& dir) {
  return "sqlite:" + (dir / "books.db").string();
}

std::shared_ptr<Pool> open_file_pool(const TempDir& dir, PoolOptions options = {}) {
  auto connection = parse_database_url(file_url(dir));
  EXPECT_TRUE(connection);
  auto pool = Pool::open(*connection, options);
  EXPECT_TRUE(pool) << pool.error().message();
  return *pool;
}

TEST(DatabaseUrl, Forms) {
  struct Case {
    std::string_view url;
    std::string_view path;  // empty: refused
  };
  const Case cases[] = {
      {"sqlite:./data/mendavor.db", "./data/mendavor.db"},
      {"sqlite:///tmp/x.db", "/tmp/x.db"},
      {"/tmp/bare.db", "/tmp/bare.db"},
      {"sqlite:/tmp/with%20space.db", "/tmp/with space.db"},
      {"sqlite::memory:", ":memory:"},
      {"sqlite:/tmp/x.db?mode=rwc", "/tmp/x.db"},
      {"sqlite:/tmp/x.db?cache=shared", ""},
      {"sqlite:/tmp/x.db?mode=sideways", ""},
  };
  for (const auto& c : cases) {
    auto options = parse_database_url(c.url);
    if (c.path.empty()) {
      EXPECT_FALSE(options) << c.url;
    } else {
      ASSERT_TRUE(options) << c.url;
      EXPECT_EQ(options->path, c.path);
    }
  }
  EXPECT_EQ(database_path_from_url("sqlite:./data/mendavor.db"), "./data/mendavor.db");
}

TEST(OpenPool, CreatesTheFileInWalModeWithForeignKeys) {
  TempDir dir;
  auto storage = ledger::open_books(file_url(dir));
  ASSERT_TRUE(storage) << storage.error().message();
  EXPECT_TRUE(std::filesystem::exists(dir / "books.db"));
  auto& pool = storage->pool();
  EXPECT_EQ(*pool.fetch_one("PRAGMA journal_mode")->text("journal_mode"), "wal");
  EXPECT_EQ(*pool.fetch_one("PRAGMA foreign_keys")->int64("foreign_keys"), 1);
}

TEST(OpenPool, RefusesBadUrlsBeforeTouchingAnyFile) {
  TempDir dir;
  auto bad_param = ledger::open_books(file_url(dir) + "?cache=private");
  EXPECT_FALSE(bad_param);
  EXPECT_FALSE(std::filesystem::exists(dir / "books.db"));

  auto missing_folder = ledger::open_books("sqlite:" + (dir / "no" / "such" / "x.db").string());
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().kind(), DomainError::Kind::Storage);
}

TEST(OpenPool, MemoryUrlIsOneSharedDatabase) {
  auto storage = ledger::open_books("sqlite::memory:");
  ASSERT_TRUE(storage);
  auto& pool = storage->pool();
  EXPECT_EQ(pool.options().max_connections, 1u);
  ASSERT_TRUE(pool.execute("CREATE TABLE t (x INTEGER)"));
  ASSERT_TRUE(pool.execute("INSERT INTO t VALUES (?1)", {7}));
  // A second statement sees the table: the same connection, so the same database.
  EXPECT_EQ(*pool.fetch_one("SELECT x FROM t")->int64("x"), 7);
}

TEST(Pool, StatementsBindParametersAndReadColumns) {
  TempDir dir;
  auto pool = open_file_pool(dir);
  ASSERT_TRUE(pool->execute("CREATE TABLE t (id INTEGER, name TEXT, note TEXT)"));
  std::optional<std::string> none;
  EXPECT_EQ(*pool->execute("INSERT INTO t VALUES (?1, ?2, ?3)", {1, "a'; DROP TABLE t; --", none}), 1);
  auto rows = pool->fetch_all("SELECT * FROM t WHERE name = ?1", {"a'; DROP TABLE t; --"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const Row& row = rows->front();
  EXPECT_EQ(*row.int64("id"), 1);
  EXPECT_EQ(*row.optional_text("note"), std::nullopt);
  EXPECT_FALSE(row.text("note"));  // NULL where a value is required
  EXPECT_EQ(row.text("missing").error().kind(), DomainError::Kind::Internal);
  EXPECT_EQ(row.lenient_text("id"), std::nullopt);  // another storage class
  EXPECT_FALSE(*pool->fetch_optional("SELECT * FROM t WHERE id = 2"));
  EXPECT_FALSE(pool->fetch_one("SELECT * FROM t WHERE id = 2"));
  auto broken = pool->execute("SELECT * FROM no_such_table");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text().find("no such table"), std::string::npos);

  // An empty blob is a value, not NULL.
  EXPECT_EQ(*pool->fetch_int("SELECT typeof(?1) = 'blob' AND length(?1) = 0", {Blob{}}), 1);
}

// A text bound as a view is stored as the text it views, byte for byte (a NUL inside included); an
// empty view, even one without data, is the empty text, not NULL; an absent one is NULL.
TEST(Pool, TextViewsAreBoundAsTheTextTheyView) {
  TempDir dir;
  auto pool = open_file_pool(dir);
  ASSERT_TRUE(pool->execute("CREATE TABLE t (id INTEGER, note TEXT)"));
  const std::string long_text = std::string(3u << 20, 'x') + std::string("\0tail", 5);
  const std::optional<TextView> absent;
  const std::pair<Param, std::string_view> cases[] = {
      {TextView{long_text}, "text"},
      {TextView{std::string_view(long_text).substr(10, 4)}, "text"},
      {TextView{std::string_view()}, "text"},
      {absent, "null"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(pool->execute("INSERT INTO t VALUES (?1, ?2)", {static_cast<std::int64_t>(i), cases[i].first}));
    EXPECT_EQ(*pool->fetch_int("SELECT typeof(note) = ?2 FROM t WHERE id = ?1",
                               {static_cast<std::int64_t>(i), cases[i].second}),
              1)
        << i;
  }
  EXPECT_EQ(*pool->fetch_int("SELECT note = ?1 FROM t WHERE id = 0", {long_text}), 1);
  EXPECT_EQ(*pool->fetch_int("SELECT note = 'xxxx' FROM t WHERE id = 1"), 1);
  EXPECT_EQ(*pool->fetch_int("SELECT note = '' FROM t WHERE id = 2"), 1);
}

TEST(Pool, VisitRowsHandsEachRowToTheVisitorAndStopsWhenAsked) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.max_connections = 1});
  ASSERT_TRUE(
      pool->execute_batch("CREATE TABLE t (id INTEGER, name TEXT); "
                          "INSERT INTO t VALUES (1, 'een'), (2, NULL), (3, 'drie'), (4, 'vier');"));
  std::vector<std::pair<std::int64_t, std::optional<std::string>>> seen;
  auto collect = [&](const RowView& row) {
    EXPECT_EQ(row.size(), 3);
    seen.emplace_back(row.int64(0), row.text(1) ? std::optional<std::string>(*row.text(1)) : std::nullopt);
    EXPECT_EQ(row.text(2), std::to_string(row.int64(0)));  // a number read as text
    return true;
  };
  ASSERT_TRUE(pool->visit_rows("SELECT visit_rows(id, name, id) FROM t WHERE id > ?1", {1}, collect));
  using Seen = std::vector<std::pair<std::int64_t, std::optional<std::string>>>;
  EXPECT_EQ(seen, (Seen{{2, std::nullopt}, {3, "drie"}, {4, "vier"}}));

  // A visitor that has seen enough ends the statement without an error, and the connection
  // serves the next visit.
  int visited = 0;
  ASSERT_TRUE(pool->visit_rows("SELECT visit_rows(id) FROM t", {}, [&](const RowView&) { return ++visited < 2; }));
  EXPECT_EQ(visited, 2);
  seen.clear();
  ASSERT_TRUE(pool->visit_rows("SELECT visit_rows(id, name, id) FROM t WHERE id = 4", {}, collect));
  EXPECT_EQ(seen.size(), 1u);

  // Only a visit reaches the function: not a plain statement, not a view.
  EXPECT_FALSE(pool->fetch_one("SELECT visit_rows(id) FROM t"));
  ASSERT_TRUE(pool->execute("CREATE VIEW v AS SELECT visit_rows(id) AS x FROM t"));
  auto through_view = pool->visit_rows("SELECT visit_rows(x) FROM v", {}, collect);
  ASSERT_FALSE(through_view);
  EXPECT_NE(through_view.error().text().find("unsafe use of visit_rows()"), std::string::npos)
      << through_view.error().text();
  EXPECT_FALSE(pool->visit_rows("SELECT visit_rows(id) FROM no_such_table", {}, collect));
}

TEST(Pool, AbandonedTransactionLeavesNoTrace) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.max_connections = 1});
  ASSERT_TRUE(pool->execute("CREATE TABLE t (x INTEGER)"));
  {
    auto tx = pool->begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->execute("INSERT INTO t VALUES (1)"));
  }  // dropped without commit
  EXPECT_EQ(*pool->fetch_one("SELECT COUNT(*) AS n FROM t")->int64("n"), 0);
  {
    auto tx = pool->begin();
    ASSERT_TRUE(tx->execute("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(*pool->fetch_one("SELECT COUNT(*) AS n FROM t")->int64("n"), 1);
}

TEST(Pool, ConnectionLeftInsideATransactionIsRolledBackOnReturn) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.max_connections = 1});
  ASSERT_TRUE(pool->execute("CREATE TABLE t (x INTEGER)"));
  {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease->execute("BEGIN"));
    ASSERT_TRUE(lease->execute("INSERT INTO t VALUES (1)"));
  }
  EXPECT_EQ(*pool->fetch_one("SELECT COUNT(*) AS n FROM t")->int64("n"), 0);
}

TEST(Pool, AcquireTimesOutInsteadOfDeadlocking) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.acquire_timeout = 200ms});
  std::vector<Lease> held;
  for (int i = 0; i < 5; ++i) {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease) << i;
    held.push_back(std::move(*lease));
  }
  EXPECT_EQ(pool->open_connections(), 5u);
  auto sixth = pool->acquire();
  ASSERT_FALSE(sixth);
  EXPECT_EQ(sixth.error().message(), "Storage error: pool timed out while waiting for an open connection");

  // A returned connection goes to the next waiter.
  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    held.pop_back();
  });
  auto waited = pool->acquire();
  release.join();
  EXPECT_TRUE(waited);
}

TEST(Pool, WaitersAreServedInArrivalOrder) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.max_connections = 1});
  auto holder = std::make_optional(*pool->acquire());
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease);
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    // Start the next borrower only once this one is queued.
    while (pool->waiting_borrowers() < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  holder.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Pool, IdleConnectionsArePruned) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.idle_timeout = 1ms});
  {
    auto a = pool->acquire();
    auto b = pool->acquire();
  }
  EXPECT_EQ(pool->idle_connections(), 2u);
  std::this_thread::sleep_for(5ms);
  pool->prune_idle();
  EXPECT_EQ(pool->open_connections(), 0u);
  EXPECT_TRUE(pool->execute("SELECT 1"));  // a new connection is opened on demand
}

TEST(Pool, ConnectionsPastTheirLifetimeRetireOnReturn) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.max_lifetime = 1ms});
  {
    auto lease = pool->acquire();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(pool->open_connections(), 0u);
}

TEST(Pool, TheLogIsCheckpointedOffTheCommitPath) {
  TempDir dir;
  auto pool = open_file_pool(dir, PoolOptions{.checkpoint_pages = 8, .checkpoint_spacing = 1ms});
  ASSERT_TRUE(pool->execute("CREATE TABLE pages (body BLOB)"));
  const auto database = dir / "books.db";
  const auto before = std::filesystem::file_size(database);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(pool->execute("INSERT INTO pages (body) VALUES (zeroblob(4000))"));
  }
  // SQLite's own checkpoint is off on pooled connections: the pages reach the database file only
  // through the pool's maintenance thread.
  for (int wait = 0; wait < 500 && std::filesystem::file_size(database) < before + 40 * 4000; ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(std::filesystem::file_size(database), before + 40 * 4000);
}

std::uintmax_t log_file_size(const TempDir& dir) {
  std::error_code ec;
  auto size = std::filesystem::file_size(dir / "books.db-wal", ec);
  return ec ? 0 : size;
}

TEST(Pool, ABulkWritesLogIsCopiedBeforeARestartHoldsBorrowersBackAndItsFileIsEmptiedOnceQuiet) {
  TempDir dir;
  const auto database = dir / "books.db";
  std::mutex mutex;
  std::vector<std::uintmax_t> database_sizes;  // at each restart's start
  PoolOptions options{.checkpoint_pages = 64, .checkpoint_spacing = 1ms, .restart_pages = 64, .quiet_after = 20ms};
  options.on_restart = [&] {
    std::lock_guard lock(mutex);
    database_sizes.push_back(std::filesystem::file_size(database));
  };
  auto pool = open_file_pool(dir, options);
  ASSERT_TRUE(pool->execute("CREATE TABLE pages (body BLOB)"));
  // Quiet time empties the small log of the table's creation first (a restart of its own, which
  // would count as the bulk write's when the write starts more than quiet_after later).
  for (int wait = 0; wait < 1000 && log_file_size(dir) > 0; ++wait) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(log_file_size(dir), 0u);
  {
    std::lock_guard lock(mutex);
    database_sizes.clear();
  }
  const auto before = std::filesystem::file_size(database);
  {
    // One commit of some 200 pages, as a bulk write leaves it.
    auto writing = pool->begin();
    ASSERT_TRUE(writing);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(writing->execute("INSERT INTO pages (body) VALUES (zeroblob(4000))"));
    ASSERT_TRUE(writing->commit());
  }
  for (int wait = 0; wait < 500; ++wait) {
    {
      std::lock_guard lock(mutex);
      if (!database_sizes.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(database_sizes.empty());
    EXPECT_GE(database_sizes.front(), before + 200 * 4000);
  }
  // The restart leaves the file to the next commit, and none comes: quiet time empties it.
  for (int wait = 0; wait < 1000 && log_file_size(dir) > 0; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(log_file_size(dir), 0u);
}

// A writer that keeps the write lock (a long import, another process) makes a restart wait for it
// alone: borrowers are not held back again and again meanwhile, and the restart comes once the
// writer is done.
TEST(Pool, ARestartWaitsForALongWriterWithoutHoldingBorrowersBack) {
  TempDir dir;
  std::unique_ptr<Connection> outside;  // the long writer, from the first restart on
  std::atomic<int> restarts{0};
  PoolOptions options{.checkpoint_pages = 64,
                      .checkpoint_spacing = 1ms,
                      .restart_pages = 64,
                      .restart_wait = 10ms,
                      .restart_retry = 5ms,
                      .quiet_after = std::chrono::hours(1)};
  options.on_restart = [&] {
    if (restarts == 0) EXPECT_TRUE(outside->execute("BEGIN IMMEDIATE"));
    ++restarts;
  };
  auto pool = open_file_pool(dir, options);
  auto opened = Connection::open(*parse_database_url(file_url(dir)));
  ASSERT_TRUE(opened);
  outside = std::move(*opened);
  ASSERT_TRUE(pool->execute("CREATE TABLE pages (body BLOB)"));
  {
    auto writing = pool->begin();
    ASSERT_TRUE(writing);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(writing->execute("INSERT INTO pages (body) VALUES (zeroblob(4000))"));
    ASSERT_TRUE(writing->commit());
  }
  for (int wait = 0; wait < 500 && restarts == 0; ++wait) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(restarts, 1);
  // The first restart gave up on the writer; its retries, every 5 ms, wait for the lock alone.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(pool->execute("SELECT count(*) FROM pages"));
  EXPECT_EQ(restarts, 1) << "borrowers were held back while the writer kept the lock";
  ASSERT_TRUE(outside->execute("ROLLBACK"));
  for (int wait = 0; wait < 500 && restarts == 1; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(restarts, 2);
}

// Readers that keep read transactions open back to back, two of them so that one is always
// inside one: a log that only passive checkpoints copy back is never started over under them.
class ReadersThatNeverStop {
 public:
  explicit ReadersThatNeverStop(Pool& pool) {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([&pool, this] {
        while (!stop_) {
          auto reading = pool.begin();
          if (!reading || !reading->fetch_int("SELECT count(*) FROM pages WHERE rowid % 64 = 0")) ++failures_;
        }
      });
    }
  }
  ~ReadersThatNeverStop() { stop(); }
  int stop() {
    stop_ = true;
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    return failures_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> failures_{0};
  std::vector<std::thread> threads_;
};

TEST(Pool, TheLogStaysBoundedUnderReadersThatNeverStopAndIsEmptiedAfterTheLoad) {
  TempDir dir;
  // A log of 128 pages (512 KiB) is started over; 1,000 commits of a few pages write some 14 MiB.
  auto pool = open_file_pool(dir, PoolOptions{.checkpoint_pages = 16,
                                              .checkpoint_spacing = 1ms,
                                              .restart_pages = 128,
                                              .restart_retry = 5ms,
                                              .quiet_after = 20ms,
                                              .journal_size_limit = 64 * 1024});
  ASSERT_TRUE(pool->execute("CREATE TABLE pages (body BLOB)"));
  std::uintmax_t largest = 0;
  {
    ReadersThatNeverStop readers(*pool);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(pool->execute("INSERT INTO pages (body) VALUES (zeroblob(6000))"));
      largest = std::max(largest, log_file_size(dir));
    }
    EXPECT_EQ(readers.stop(), 0);
  }
  // The log passes its restart size only by what is committed before the maintenance thread has
  // emptied it: a quarter of what a log that is never started over reaches here.
  EXPECT_LT(largest, 4u * 1024 * 1024);
  EXPECT_EQ(*pool->fetch_int("SELECT count(*) FROM pages"), 1000);

  for (int wait = 0; wait < 1000 && log_file_size(dir) > 0; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(log_file_size(dir), 0u);
}

}  // namespace
}  // namespace mendavor::storage
