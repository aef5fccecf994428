#include "storage/file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "storage/database_url.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<Pool> open_pool(const fs::path& file) {
  auto connection = parse_database_url("sqlite:" + file.string());
  EXPECT_TRUE(connection);
  auto pool = Pool::open(*connection);
  EXPECT_TRUE(pool) << pool.error().message();
  return *pool;
}

// Overwrites page `page` (1-based, 4 KiB pages) of the closed database `file` with noise.
void overwrite_page(const fs::path& file, std::uintmax_t page) {
  std::mt19937 noise(7);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(noise());
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>((page - 1) * 4096));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(DatabaseFileCheck, ASoundFileIsOkAndAPageOfNoiseIsFoundAndRecorded) {
  mendavor::testing::TempDir dir;
  const fs::path file = dir / "books.db";
  {
    auto pool = open_pool(file);
    migrate(*pool);
    EXPECT_EQ(last_database_check(*pool), "") << "never checked";
    EXPECT_EQ(check_database_pages(*pool), "ok");
    EXPECT_EQ(last_database_check(*pool), "ok");
    // The file's last pages hold these rows, so the page damaged below is a table's, not the schema's.
    ASSERT_TRUE(pool->execute_batch(
        "CREATE TABLE filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO filler SELECT randomblob(1000) FROM n; PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const std::uintmax_t pages = fs::file_size(file) / 4096;
  ASSERT_GT(pages, 10u);
  overwrite_page(file, pages - 2);

  auto pool = open_pool(file);
  const std::string found = check_database_pages(*pool);
  EXPECT_NE(found, "ok");
  EXPECT_FALSE(found.empty());
  EXPECT_FALSE(database_file_sound(found));
  EXPECT_TRUE(database_file_sound("ok"));
  EXPECT_TRUE(database_file_sound("")) << "no check yet says nothing against the file";
}

}  // namespace
}  // namespace mendavor::storage
