// The company store on a migrated database: the tables a purge and a scenario's deletion work
// through.
#include <gtest/gtest.h>

#include <algorithm>

#include "companies/company_store.h"
#include "storage/migrations.h"
#include "support/migrated_database.h"

namespace mendavor::companies {
namespace {

using CompanyStoreTest = testing::MigratedDatabaseTest;

// The purge finds its tables in the schema; every tenant table must be among them.
TEST_F(CompanyStoreTest, TheTablesWithACompanyIdCoverEveryTenantTable) {
  auto tables = company_tables(pool());
  ASSERT_TRUE(tables) << tables.error().message();
  for (std::string_view tenant : storage::TENANT_TABLES) {
    EXPECT_NE(std::ranges::find(*tables, tenant), tables->end()) << tenant;
  }
  for (std::string_view more : {"audit_log", "settings", "user_companies", "sequences"}) {
    EXPECT_NE(std::ranges::find(*tables, more), tables->end()) << more;
  }
}

}  // namespace
}  // namespace mendavor::companies
