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

// A page that starts at the date it begins on holds what the plain statement's LIMIT and OFFSET
// give: every page of one, four and nine bookings and one past the end, for each filter, as the
// books change by every write the day counts follow (a new booking, a date moved, a mark flipped,
// a booking deleted, a booking moved to another company), before the counts' first pass and
// after it; the totals beside them count the same.
TEST_F(PortalStoreTest, APageStartedAtItsDateHoldsTheBookingsOfTheOffset) {
  ASSERT_TRUE(pool().execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "is_private) SELECT CASE WHEN i % 9 = 0 THEN 'acme' ELSE 'default' END, i, 'MEM', 'Boeking', 1, 2024, "
      "printf('2024-%02d-%02d', 1 + (i * 5) % 4, 1 + (i * 3) % 5), CASE WHEN i % 4 = 0 THEN 1 ELSE 0 END FROM n;"));
  const struct {
    const char* step;
    std::string_view sql;
  } kSteps[] = {
      {"as written", ""},
      {"a booking added on a date of its own",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
       "VALUES ('default', 41, 'MEM', 'Boeking', 1, 2024, '2024-02-29')"},
      {"a date moved", "UPDATE transactions SET date = '2024-01-01' WHERE company_id = 'default' AND id = 7"},
      {"a mark flipped",
       "UPDATE transactions SET is_private = 1 - is_private WHERE company_id = 'default' AND id = 10"},
      {"a booking deleted", "DELETE FROM transactions WHERE company_id = 'default' AND id = 11"},
      {"a booking moved to another company", "UPDATE transactions SET company_id = 'acme' WHERE id = 13"},
      {"before the first pass",
       "DELETE FROM booking_day_counts_complete; UPDATE booking_day_counts SET bookings = bookings + 3"},
      {"after the first pass", "INSERT INTO booking_day_counts_complete (id, counted_at) VALUES (1, 'now')"},
  };
  const std::pair<PrivacyFilter, std::string_view> kFilters[] = {{PrivacyFilter::all, ""},
                                                                 {PrivacyFilter::business, " AND is_private = 0"},
                                                                 {PrivacyFilter::private_only, " AND is_private = 1"}};
  for (const auto& [step, sql] : kSteps) {
    SCOPED_TRACE(step);
    if (!sql.empty()) {
      ASSERT_TRUE(pool().execute_batch(sql));
    }
    for (const auto& [filter, clause] : kFilters) {
      SCOPED_TRACE(clause);
      auto rows = pool().fetch_all(std::string("SELECT id FROM transactions WHERE company_id = 'default'") +
                                   std::string(clause) + " ORDER BY date DESC, id DESC");
      ASSERT_TRUE(rows);
      std::vector<std::int64_t> expected;
      for (const storage::Row& row : *rows) expected.push_back(*row.int64("id"));
      for (std::int64_t per_page : {1, 4, 9}) {
        std::vector<std::int64_t> seen;
        for (std::int64_t offset = 0; offset <= static_cast<std::int64_t>(expected.size()); offset += per_page) {
          auto bookings = client_portal::list_bookings(pool(), "default", filter, per_page, offset);
          ASSERT_TRUE(bookings) << bookings.error().message();
          for (const auto& booking : *bookings) seen.push_back(booking.id);
        }
        EXPECT_EQ(seen, expected) << "pages of " << per_page;
      }
      auto counted = client_portal::count_bookings(pool(), "default", filter);
      ASSERT_TRUE(counted);
      EXPECT_EQ(*counted, static_cast<std::int64_t>(expected.size()));
    }
  }
}

}  // namespace
}  // namespace mendavor::collaboration::testing
