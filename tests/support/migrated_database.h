// A migrated database in a temporary folder, with the company 'default', for tests of rooms that
// read settings or store rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::testing {

class MigratedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ledger::open_books("sqlite:" + database_path().string());
    ASSERT_TRUE(opened) << opened.error().message();
    pool_ = opened->pool_handle();
    storage::migrate(*pool_);
    ASSERT_TRUE(pool_->execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'Default')"));
  }

  storage::Pool& pool() { return *pool_; }

  // The integer the query answers on the test's database (-1, and a failure, when it fails).
  std::int64_t count(std::string_view sql, const storage::Params& params = {}) {
    auto n = pool_->fetch_int(sql, params);
    EXPECT_TRUE(n) << n.error().message();
    return n.value_or(-1);
  }
  std::filesystem::path database_path() const { return dir_ / "books.db"; }

  // Writes a settings row of company 'default'.
  void set(std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool_->execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)",
                               {key, value}));
  }

  TempDir dir_;
  std::shared_ptr<storage::Pool> pool_;
};

}  // namespace mendavor::testing
