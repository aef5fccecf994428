#include "storage/settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

class GetSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = open_pool("sqlite:" + (dir_ / "s.db").string());
    ASSERT_TRUE(storage);
    pool_ = storage->pool_handle();
    ASSERT_TRUE(
        pool_->execute("CREATE TABLE settings (company_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
                       "description TEXT, PRIMARY KEY (company_id, key))"));
  }
  void put(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(
        pool_->execute("INSERT INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)", {company, key, value}));
  }
  std::string get(std::string_view company, std::string_view key) {
    return get_setting(*pool_, company, key, "fallback");
  }

  testing::TempDir dir_;
  std::shared_ptr<Pool> pool_;
};

TEST_F(GetSetting, PrefersTheCompanyThenDefaultThenTheCallersFallback) {
  put("acme", "backup_keep_count", "3");
  put("default", "backup_keep_count", "7");
  put("default", "only_default", "d");
  put("acme", "empty", "");
  put("default", "empty", "not this");
  put("default", "spaced", "  x  ");

  EXPECT_EQ(get("acme", "backup_keep_count"), "3");
  EXPECT_EQ(get("acme", "only_default"), "d");
  EXPECT_EQ(get("acme", "nowhere"), "fallback");
  EXPECT_EQ(get("acme", "empty"), "");  // an empty text is a value
  EXPECT_EQ(get("acme", "spaced"), "  x  ");
  EXPECT_EQ(get("default", "nowhere"), "fallback");
  EXPECT_EQ(get("Default", "only_default"), "d");  // an ordinary company: falls back to default
}

TEST_F(GetSetting, AFailingStatementCountsAsNoRow) {
  ASSERT_TRUE(pool_->execute("DROP TABLE settings"));
  EXPECT_EQ(get("acme", "anything"), "fallback");
}

}  // namespace
}  // namespace mendavor::storage
