// The database failures a client is told about in their own words (connection.h: storage_fault),
// made for real, and the database file that goes away under the pool.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/connection.h"
#include "storage/database_url.h"
#include "storage/pool.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<Pool> open_pool(const fs::path& file, PoolOptions options = {}) {
  auto connection = parse_database_url("sqlite:" + file.string());
  EXPECT_TRUE(connection);
  auto pool = Pool::open(*connection, options);
  EXPECT_TRUE(pool) << pool.error().message();
  return *pool;
}

TEST(StorageFault, AFullDatabaseIsDiskFullAndOtherFailuresAreNot) {
  mendavor::testing::TempDir dir;
  PoolOptions one;
  one.max_connections = 1;  // the page limit below is the connection's own
  auto pool = open_pool(dir / "books.db", one);
  ASSERT_TRUE(pool->execute_batch("CREATE TABLE t (b BLOB); PRAGMA max_page_count = 8"));
  auto full = pool->execute("INSERT INTO t VALUES (zeroblob(1000000))");
  ASSERT_FALSE(full);
  EXPECT_EQ(storage_fault(full.error()), StorageFault::disk_full) << full.error().text();

  auto missing = pool->execute("SELECT * FROM no_such_table");
  ASSERT_FALSE(missing);
  EXPECT_EQ(storage_fault(missing.error()), StorageFault::other);
  EXPECT_EQ(storage_fault(DomainError::validation("error returned from database: (code: 13) x")), StorageFault::other)
      << "only a Storage error is a storage fault";
}

TEST(DatabaseFileWatch, AFileMovedOrDeletedUnderThePoolRefusesEveryUseAndIsNotMadeAgain) {
  for (bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved aside");
    mendavor::testing::TempDir dir;
    const fs::path file = dir / "books.db";
    auto pool = open_pool(file);
    ASSERT_TRUE(pool->execute_batch("CREATE TABLE t (n INTEGER)"));
    auto transaction = pool->begin_immediate();
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(transaction->execute("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(pool->file_still_named());

    mendavor::testing::LogCapture log;
    if (deleted) {
      fs::remove(file);
    } else {
      fs::rename(file, dir / "aside.db");
    }
    auto committed = transaction->commit();
    ASSERT_FALSE(committed) << "a commit into a file no longer at its path is not acknowledged";
    EXPECT_EQ(storage_fault(committed.error()), StorageFault::file_gone);
    auto later = pool->execute("INSERT INTO t VALUES (2)");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().text(), kDatabaseFileGone);
    EXPECT_FALSE(pool->file_still_named());
    EXPECT_FALSE(fs::exists(file)) << "nothing is made at the path";
    std::size_t said = 0;
    for (const auto& line : log.lines()) {
      if (line.message.find("was moved or deleted while the server ran") != std::string::npos) ++said;
    }
    EXPECT_EQ(said, 1u) << "said once";
  }
}

}  // namespace
}  // namespace mendavor::storage
