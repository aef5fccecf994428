#include "ledger/ledger_entries.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "storage/store_fixture.h"

namespace mendavor::ledger {
using storage::StoreTest;
namespace {

using Entry = std::pair<std::int64_t, std::int64_t>;  // booking id, line number

class LedgerEntries : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add_accounts("acme");
    add_accounts("other");
    // Bookings of 2024 dated before the year, on one day in an order their ids do not follow, not
    // posted, and of the years around it dated inside 2024; the account's lines in another company.
    add_booking("acme", 1, 2024, "2024-03-05", true, {1});
    add_booking("acme", 2, 2024, "2024-01-10", true, {1});
    add_booking("acme", 3, 2024, "2023-12-31", true, {1});
    add_booking("acme", 4, 2023, "2024-02-01", true, {1});
    add_booking("acme", 5, 2024, "2024-03-05", false, {1});
    add_booking("acme", 6, 2024, "2024-03-05", true, {3, 1});
    add_booking("acme", 7, 2025, "2024-12-31", true, {1});
    add_booking("other", 1, 2024, "2024-01-01", true, {1});
  }

  // A booking with a line on 1000 for each of `lines_on_1000` and one on 8000; each line carries
  // the booking's date as the booking writers write it, unless `with_booking_date` is false.
  void add_booking(std::string_view company, std::int64_t id, int year, std::string_view date, bool posted,
                   std::vector<int> lines_on_1000, bool with_booking_date = true) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES (?1, ?2, 'MEM', 'b', 1, ?3, ?4, ?5)",
        {company, id, year, date, posted ? 1 : 0}));
    lines_on_1000.push_back(2);
    for (int nr : lines_on_1000) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, booking_date) VALUES (?1, ?2, ?3, ?4, ?5, 'l', '1.00', 'Debit', ?6)",
          {company, id, nr, nr == 2 ? "8000" : "1000", date,
           with_booking_date ? storage::Param(date) : storage::Param(nullptr)}));
    }
  }

  // Every page of two, one after the other, with the total each page gives.
  std::pair<std::vector<Entry>, std::vector<std::uint64_t>> all_pages(std::string_view company,
                                                                      std::string_view account) {
    std::pair<std::vector<Entry>, std::vector<std::uint64_t>> seen;
    for (std::uint32_t page = 1; page <= 4; ++page) {
      auto entries = ledger_entries(pool(), company, account, 2024, {.page = page, .per_page = 2});
      EXPECT_TRUE(entries) << entries.error().message();
      if (!entries) break;
      for (const LedgerEntry& entry : entries->items) seen.first.emplace_back(entry.transaction_id, entry.line_nr);
      seen.second.push_back(entries->total);
    }
    return seen;
  }
};

// The account's lines of the year's posted bookings by booking date, booking and line, and their
// number, the same whether every line carries its booking's date or not and whether the totals are
// added up or not.
TEST_F(LedgerEntries, PagesFollowTheBookingsDatesAndCountTheYearsPostedLines) {
  const std::vector<Entry> kAsWritten = {{3, 1}, {2, 1}, {1, 1}, {6, 1}, {6, 3}};
  const std::vector<Entry> kMoved = {{3, 1}, {1, 1}, {6, 1}, {6, 3}, {2, 1}};
  const std::vector<Entry> kWithUndated = {{3, 1}, {8, 1}, {1, 1}, {6, 1}, {6, 3}, {2, 1}};
  const struct {
    const char* situation;
    std::function<void()> change;
    std::vector<Entry> expected;
  } kSteps[] = {
      {"as written", [] {}, kAsWritten},
      {"a booking moved to another day",
       [&] {
         ASSERT_TRUE(
             pool().execute("UPDATE transactions SET date = '2024-04-01' WHERE company_id = 'acme' AND id = 2"));
       },
       kMoved},
      {"a line written without its booking's date",
       [&] { add_booking("acme", 8, 2024, "2024-02-15", true, {1}, false); }, kWithUndated},
      {"the totals not added up yet",
       [&] { ASSERT_TRUE(pool().execute("DELETE FROM period_account_totals_complete")); }, kWithUndated},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.situation);
    step.change();
    auto [entries, totals] = all_pages("acme", "1000");
    EXPECT_EQ(entries, step.expected);
    for (std::uint64_t total : totals) EXPECT_EQ(total, step.expected.size());
  }
  auto [unknown, unknown_totals] = all_pages("acme", "9999");
  EXPECT_TRUE(unknown.empty());
  EXPECT_EQ(unknown_totals.front(), 0u);
  auto [other, other_totals] = all_pages("other", "1000");
  EXPECT_EQ(other, (std::vector<Entry>{{1, 1}}));
}

}  // namespace
}  // namespace mendavor::ledger
