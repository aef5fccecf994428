// The time entries' store: the checks of a new entry in their order, and a deletion that reaches
// only the company's own entry.
#include <gtest/gtest.h>

#include "collaboration/time_entry_store.h"
#include "support/migrated_database.h"

namespace mendavor::collaboration::testing {
namespace {

class TimeEntryStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }
};

TEST_F(TimeEntryStoreTest, TheChecksRunInOrder) {
  const std::tuple<std::string_view, std::int64_t, std::string_view> refused[] = {
      {"intake", 1441, "error.time_entry.over_24h"},
      {"intake", -1, "error.time_entry.negative_minutes"},
      {"", -1, "error.time_entry.action_required"},
      {"", 5000, "error.time_entry.action_required"},
  };
  for (const auto& [action, minutes, key] : refused) {
    auto refusal = time_entries::check_entry(action, minutes);
    ASSERT_FALSE(refusal) << minutes;
    EXPECT_TRUE(refusal.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refusal.error().text(), key);
  }
  EXPECT_TRUE(time_entries::check_entry("intake", 1440));
  EXPECT_TRUE(time_entries::check_entry("reizen", 0));
}

TEST_F(TimeEntryStoreTest, ADeletionReachesOnlyTheCompanysOwnEntryAndOnlyOnce) {
  auto own = time_entries::insert_entry(pool(), {"default", "user-admin", "intake", 30, std::nullopt, "2024-12-01"});
  auto other = time_entries::insert_entry(pool(), {"acme", std::nullopt, "intake", 30, std::nullopt, "2024-12-01"});
  ASSERT_TRUE(own && other);
  ASSERT_TRUE(time_entries::delete_entry(pool(), "default", *own));
  for (std::int64_t id : {*own, *other, std::int64_t{-7}}) {
    auto again = time_entries::delete_entry(pool(), "default", id);
    ASSERT_FALSE(again) << id;
    EXPECT_TRUE(again.error().is(DomainError::Kind::NotFound));
    EXPECT_EQ(again.error().entity(), "TimeEntry");
    EXPECT_EQ(again.error().id(), std::to_string(id));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE company_id = 'acme'"), 1);
  ASSERT_TRUE(time_entries::delete_entry(pool(), "acme", *other));
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 0);
}

}  // namespace
}  // namespace mendavor::collaboration::testing
