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
                   std::vector<int> lines_on_1000, bool with_booking_date = true, int period = 1) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES (?1, ?2, 'MEM', 'b', ?6, ?3, ?4, ?5)",
        {company, id, year, date, posted ? 1 : 0, period}));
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

// A page that starts past the periods before it reads the same entries as one that counts its
// offset through the year: every page of one, three and seven entries, the last and those past
// the end, against the account's lines ordered and cut by the plain statement, as the year's
// periods share no day, then share one, then hold a booking dated far outside its period.
TEST_F(LedgerEntries, APageStartedAtItsPeriodHoldsTheEntriesOfTheOffsetThroughTheYear) {
  // A second year of twelve periods of one to four bookings, dated on days their ids do not
  // follow, two on one day, some not posted, one period with lines on 8000 only; and a booking of
  // the next year dated on the year's last day.
  constexpr int kDays[] = {20, 2, 2, 11};
  std::int64_t id = 100;
  for (int period = 1; period <= 12; ++period) {
    for (int n = 0; n <= period % 4; ++n) {
      std::vector<int> lines_on_1000;
      if (period != 6) lines_on_1000 = n % 2 == 0 ? std::vector<int>{1, 3} : std::vector<int>{1};
      add_booking("acme", id++, 2026, fmt::format("2026-{:02}-{:02}", period, kDays[n]), n != 2 || period % 3 != 0,
                  lines_on_1000, true, period);
    }
  }
  add_booking("acme", id, 2027, "2026-12-31", true, {1}, true, 1);
  const auto plain = [&]() {
    std::vector<Entry> entries;
    auto rows = pool().fetch_all(
        "SELECT tl.transaction_id, tl.line_nr FROM transaction_lines tl JOIN transactions t ON t.company_id = "
        "tl.company_id AND t.id = tl.transaction_id WHERE tl.company_id = 'acme' AND tl.account_id = '1000' AND "
        "t.fiscal_year = 2026 AND t.is_posted = 1 ORDER BY t.date, t.id, tl.line_nr");
    EXPECT_TRUE(rows);
    for (const storage::Row& row : rows.value_or(std::vector<storage::Row>{})) {
      entries.emplace_back(*row.int64("transaction_id"), *row.int64("line_nr"));
    }
    return entries;
  };
  const struct {
    const char* situation;
    std::string_view change;
  } kSteps[] = {
      {"periods without a shared day", ""},
      {"a booking moved to the next period's first day",
       "UPDATE transactions SET date = '2026-04-20' WHERE company_id = 'acme' AND fiscal_year = 2026 AND "
       "period_number = 3 AND date = '2026-03-11'"},
      {"a booking dated far outside its period",
       "UPDATE transactions SET date = '2026-09-25' WHERE company_id = 'acme' AND id = 105"},
  };
  for (const auto& [situation, change] : kSteps) {
    SCOPED_TRACE(situation);
    if (!change.empty()) {
      ASSERT_TRUE(pool().execute(change));
    }
    const std::vector<Entry> expected = plain();
    ASSERT_GT(expected.size(), 30u);
    for (std::uint32_t per_page : {1u, 3u, 7u}) {
      const auto pages = static_cast<std::uint32_t>(expected.size() / per_page + 2);
      for (std::uint32_t page = 1; page <= pages; ++page) {
        auto entries = ledger_entries(pool(), "acme", "1000", 2026, {.page = page, .per_page = per_page});
        ASSERT_TRUE(entries) << entries.error().message();
        std::vector<Entry> seen;
        for (const LedgerEntry& entry : entries->items) seen.emplace_back(entry.transaction_id, entry.line_nr);
        const std::size_t from = std::min<std::size_t>(expected.size(), std::size_t{page - 1} * per_page);
        const std::size_t to = std::min<std::size_t>(expected.size(), from + per_page);
        EXPECT_EQ(seen, std::vector<Entry>(expected.begin() + from, expected.begin() + to))
            << "page " << page << " of " << per_page;
        EXPECT_EQ(entries->total, expected.size());
      }
    }
  }
}

}  // namespace
}  // namespace mendavor::ledger
