// The client portal's private mark, called on the room: a toggle flips the company's own booking
// and answers the new mark, the counts and the private list follow it, and a booking the company
// does not have is left alone.
#include <gtest/gtest.h>

#include "collaboration/portal_store.h"
#include "support/migrated_database.h"

namespace mendavor::collaboration::testing {
namespace {

using client_portal::PrivacyFilter;

class PortalStoreTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }

  void book(std::string_view company, std::int64_t id) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date) VALUES (?1, ?2, 'MEM', 'Boeking', 1, 2024, '2024-01-01')",
                       {company, id}));
  }
  std::optional<bool> toggle(std::string_view company, std::int64_t id) {
    auto toggled = client_portal::toggle_private(pool(), company, id);
    EXPECT_TRUE(toggled) << toggled.error().message();
    return toggled.value_or(std::nullopt);
  }
  std::vector<std::int64_t> listed(std::string_view company, PrivacyFilter filter) {
    auto bookings = client_portal::list_bookings(pool(), company, filter, 50, 0);
    EXPECT_TRUE(bookings) << bookings.error().message();
    std::vector<std::int64_t> ids;
    for (const auto& booking : bookings.value_or(std::vector<client_portal::PortalBooking>{})) {
      ids.push_back(booking.id);
    }
    return ids;
  }
  std::int64_t private_rows() { return count("SELECT COUNT(*) FROM transactions WHERE is_private = 1"); }
};

TEST_F(PortalStoreTest, AToggleFlipsTheCompanysOwnBookingAndTheCountsFollow) {
  book("default", 7);
  book("acme", 7);
  EXPECT_EQ(toggle("default", 7), true);
  const auto counts = client_portal::dashboard_counts(pool(), "default");
  EXPECT_EQ(counts.private_transactions, 1);
  EXPECT_EQ(counts.total_transactions, 1);
  EXPECT_EQ(listed("default", PrivacyFilter::private_only), std::vector<std::int64_t>{7});
  EXPECT_EQ(listed("default", PrivacyFilter::business), std::vector<std::int64_t>{});
  EXPECT_EQ(client_portal::dashboard_counts(pool(), "acme").private_transactions, 0);

  EXPECT_EQ(toggle("default", 7), false);
  EXPECT_EQ(private_rows(), 0);
  EXPECT_EQ(listed("default", PrivacyFilter::business), std::vector<std::int64_t>{7});
}

TEST_F(PortalStoreTest, ABookingTheCompanyDoesNotHaveIsNotMarked) {
  book("acme", 7);
  for (std::int64_t id : {std::int64_t{7}, std::int64_t{8}, std::int64_t{-1}}) {
    EXPECT_EQ(toggle("default", id), std::nullopt) << id;
  }
  EXPECT_EQ(private_rows(), 0);
}

}  // namespace
}  // namespace mendavor::collaboration::testing
