#include "storage/settings.h"

#include <gtest/gtest.h>

#include "ledger/books.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

class GetSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = ledger::open_books("sqlite:" + (dir_ / "s.db").string());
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

// The three saves: the whole row, a value that keeps the row's description, a default that never
// overwrites. Each either writes its row or leaves the table as it was.
TEST_F(GetSetting, EachSaveWritesItsPartOfTheRow) {
  auto description = [&](std::string_view key) {
    auto row = pool_->fetch_optional("SELECT description FROM settings WHERE company_id = 'acme' AND key = ?1", {key});
    return row && *row ? (*row)->lenient_text("description") : std::nullopt;
  };
  ASSERT_TRUE(save_setting_row(*pool_, "acme", "whole", "1", std::string("first")));
  ASSERT_TRUE(save_setting_row(*pool_, "acme", "whole", "2", std::nullopt));
  EXPECT_EQ(get("acme", "whole"), "2");
  EXPECT_EQ(description("whole"), std::nullopt);  // the row is written whole

  ASSERT_TRUE(save_setting_value(*pool_, "acme", "recorded", "1", "as made"));
  ASSERT_TRUE(pool_->execute("UPDATE settings SET description = 'as described' WHERE key = 'recorded'"));
  ASSERT_TRUE(save_setting_value(*pool_, "acme", "recorded", "2", "as made"));
  EXPECT_EQ(get("acme", "recorded"), "2");
  EXPECT_EQ(description("recorded"), "as described");

  {
    auto tx = pool_->begin_immediate();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(add_missing_setting(*tx, "acme", "recorded", "default", "seeded"));
    ASSERT_TRUE(add_missing_setting(*tx, "acme", "seeded", "default", "seeded"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(get("acme", "recorded"), "2");  // a saved value stays
  EXPECT_EQ(get("acme", "seeded"), "default");
  EXPECT_EQ(description("seeded"), "seeded");

  ASSERT_TRUE(pool_->execute("DROP TABLE settings"));
  EXPECT_FALSE(save_setting_value(*pool_, "acme", "recorded", "3", ""));
}

}  // namespace
}  // namespace mendavor::storage
