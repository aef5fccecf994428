#include "storage/company_rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ledger/books.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

class CompanyRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = ledger::open_books("sqlite:" + (dir_ / "c.db").string());
    ASSERT_TRUE(storage);
    pool_ = storage->pool_handle();
    ASSERT_TRUE(pool_->execute_batch(
        "CREATE TABLE companies (id TEXT PRIMARY KEY, name TEXT NOT NULL, city TEXT, parent_company_id TEXT, "
        "is_scenario INTEGER DEFAULT 0, unfinished TEXT);"
        "INSERT INTO companies (id, name, city) VALUES ('acme', 'Acme BV', 'Utrecht');"
        "INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES ('acme-wat-als', 'Acme?', 'acme', "
        "1);"));
  }

  testing::TempDir dir_;
  std::shared_ptr<Pool> pool_;
};

// Only the id decides, byte for byte; a scenario is a company too.
TEST_F(CompanyRowsTest, ACompanyIsFoundByItsIdAlone) {
  struct Case {
    std::string_view id;
    bool exists;
  };
  for (const Case& c :
       {Case{"acme", true}, Case{"acme-wat-als", true}, Case{"ACME", false}, Case{"acme ", false}, Case{"", false}}) {
    EXPECT_EQ(*company_exists(*pool_, c.id), c.exists) << c.id;
    auto required = require_company(*pool_, c.id);
    EXPECT_EQ(required.has_value(), c.exists) << c.id;
    if (!c.exists) EXPECT_EQ(required.error().message(), fmt::format("Not found: Company with id '{}'", c.id));
    EXPECT_EQ(*company_name_or_id(*pool_, c.id), c.exists ? (c.id == "acme" ? "Acme BV" : "Acme?") : c.id);
  }
  auto tx = pool_->begin_immediate();
  ASSERT_TRUE(tx);
  EXPECT_TRUE(*company_exists(*tx, "acme"));
  EXPECT_FALSE(require_company(*tx, "beta"));
}

TEST_F(CompanyRowsTest, TheRowHoldsNameAndCity) {
  auto acme = find_company(*pool_, "acme");
  ASSERT_TRUE(acme && *acme);
  EXPECT_EQ((*acme)->name, "Acme BV");
  EXPECT_EQ((*acme)->city, "Utrecht");
  auto scenario = find_company(*pool_, "acme-wat-als");
  ASSERT_TRUE(scenario && *scenario);
  EXPECT_EQ((*scenario)->city, std::nullopt);
  EXPECT_EQ(*find_company(*pool_, "beta"), std::nullopt);
  ASSERT_TRUE(pool_->execute("DROP TABLE companies"));
  EXPECT_FALSE(find_company(*pool_, "acme"));  // a failing statement is a failure, not "no company"
}

}  // namespace
}  // namespace mendavor::storage
