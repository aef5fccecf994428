// The start screen's action items on the store alone: which VAT quarter is reported on which day
// and how urgently.
#include <gtest/gtest.h>

#include "collaboration/action_items_fixture.h"
#include "core/clock.h"
#include "storage/seeds/seeds.h"
#include "support/migrated_database.h"
#include "support/scoped_time_zone.h"

namespace mendavor::collaboration::testing {
namespace {

using namespace std::chrono;

class ActionItemsStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    clock::set_for_testing(clock::TimePoint(sys_days{2025y / April / 15} + 12h));
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
    auto seeded = storage::run_seeds(pool(), {});
    ASSERT_TRUE(seeded) << seeded.error().message();
    ASSERT_TRUE(pool().execute_batch(kActionItemJournals));
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  void add_booking(std::string_view company, std::string_view journal, std::string_view date, int year, int period) {
    add_bare_booking(pool(), ++next_booking_, company, journal, date, year, period, "open");
  }
  std::vector<std::string> shown(const Date& today) { return shown_items(pool(), today, "default"); }

  mendavor::testing::ScopedTimeZone utc_{"UTC0"};
  int next_booking_ = 0;
};

constexpr Date day(int y, unsigned m, unsigned d) {
  return year{y} / month{m} / std::chrono::day{d};
}

TEST_F(ActionItemsStoreTest, TheFirstUnfiledBookedQuarterIsReportedByItsDeadline) {
  add_booking("default", "MEMO", "2024-11-05", 2024, 11);  // the fourth quarter of 2024
  add_booking("default", "MEMO", "2025-02-05", 2025, 2);   // the first quarter of 2025
  add_booking("default", "MEMO", "2025-05-05", 2025, 5);   // the second quarter of 2025
  struct Case {
    std::vector<std::pair<int, int>> filed;  // (year, quarter)
    Date today;
    std::string_view shown;  // "" for no item
  };
  const Case cases[] = {
      // January to March look at last year's fourth quarter only, due in January.
      {{}, day(2025, 1, 20), "vat_not_filed attention - year=2024 quarter=4"},
      {{}, day(2025, 2, 1), "vat_not_filed urgent - year=2024 quarter=4"},
      {{{2024, 4}}, day(2025, 3, 31), ""},
      // April also looks at the first quarter, due in April.
      {{}, day(2025, 4, 15), "vat_not_filed urgent - year=2024 quarter=4"},
      {{{2024, 4}}, day(2025, 4, 15), "vat_not_filed attention - year=2025 quarter=1"},
      // From May on last year's fourth quarter is no longer looked at.
      {{{2025, 1}}, day(2025, 5, 2), ""},
      {{{2024, 4}}, day(2025, 5, 2), "vat_not_filed urgent - year=2025 quarter=1"},
      // A quarter without bookings is passed over; the second quarter is due in July.
      {{{2025, 1}}, day(2025, 7, 1), "vat_not_filed attention - year=2025 quarter=2"},
      {{{2025, 1}}, day(2025, 8, 1), "vat_not_filed urgent - year=2025 quarter=2"},
      {{{2025, 1}, {2025, 2}}, day(2025, 12, 31), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(format_date(c.today));
    ASSERT_TRUE(pool().execute("DELETE FROM vat_return_status"));
    // A monthly return of the same number files nothing.
    ASSERT_TRUE(
        pool().execute("INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) "
                       "VALUES ('default', 2024, 'month', 4), ('default', 2025, 'month', 1)"));
    for (auto [y, q] : c.filed) {
      ASSERT_TRUE(
          pool().execute("INSERT INTO vat_return_status (company_id, fiscal_year, period_type, "
                         "period_number) VALUES ('default', ?1, 'quarter', ?2)",
                         {y, q}));
    }
    const auto got = shown(c.today);
    EXPECT_EQ(got, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.shown)});
  }
}

}  // namespace
}  // namespace mendavor::collaboration::testing
