// A migrated database with the companies `default`, `acme` and `beta` and the start-up seeds
// (each company's system groups among them), for tests of rooms that work on groups and members.
#pragma once

#include <gtest/gtest.h>

#include "storage/seeds/seeds.h"
#include "support/migrated_database.h"

namespace mendavor::testing {

class SeededDatabaseTest : public MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
    auto seeded = storage::run_seeds(pool(), {});
    ASSERT_TRUE(seeded) << seeded.error().message();
  }
};

}  // namespace mendavor::testing
