/*
 * Runs bookings through the store and its database: they are created, changed, removed, searched
 * and paged, then read back through the store or counted with plain SQL. A checked write goes
 * through create_transaction(), which refuses an unsound booking, draws the next number of its
 * company and stores the booking with its lines. The numbering starts at 1 per company in each
 * test, and several expected values rest on that. Closed periods, journals in use and stored block
 * counts are the state that later calls have to respect.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "bookings/booking_changes.h"
#include "ledger/booking_service.h"
#include "storage/store_fixture.h"

namespace mendavor::ledger {
using storage::StoreTest;
namespace {

class Bookings : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The booking check looks accounts up under the booking's own company, so both companies need
    // them before a booking of theirs can be stored.
    add_accounts("acme");
    add_accounts("other");
  }
};

TEST_F(Bookings, NumbersArePerCompanyAndIgnoreTheRecordsId) {
  auto b = booking("acme");
  b.id = 99;
  EXPECT_EQ(*create_transaction(storage(), b), 1);
  EXPECT_EQ(*create_transaction(storage(), b), 2);
  EXPECT_EQ(*create_transaction(storage(), booking("other")), 1);
}

TEST_F(Bookings, StoredFormsReadBackTheSame) {
  auto b = booking("acme", "10.50");
  // Line numbers need not be consecutive; the gap from 1 to 7 must survive storage.
  b.lines[1].line_nr = 7;
  b.lines[0].base_amount = dec("11.00");
  b.lines[1].base_amount = dec("11.00");
  b.lines[1].invoice_ref = "F-1";
  std::swap(b.lines[0], b.lines[1]);  // inserted out of order, read back by line number
  auto id = *create_transaction(storage(), b);

  // The dereference opens the Result, which holds an optional: a booking that is not there is an
  // empty optional, not an error.
  auto stored = *storage().get_transaction("acme", id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id, id);
  EXPECT_FALSE(stored->currency);  // written as "EUR", read back as the base currency
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE currency = 'EUR' AND exchange_rate IS NULL"), 1);
  ASSERT_EQ(stored->lines.size(), 2u);
  EXPECT_EQ(stored->lines[0].line_nr, 1);
  EXPECT_EQ(stored->lines[0].amount.to_string(), "10.50");
  EXPECT_EQ(stored->lines[0].base_amount->to_string(), "11.00");
  EXPECT_EQ(stored->lines[1].line_nr, 7);
  EXPECT_EQ(stored->lines[1].invoice_ref, "F-1");
  EXPECT_FALSE(*storage().get_transaction("other", id));  // another company sees nothing
}

TEST_F(Bookings, RefusedBookingsWriteNothing) {
  auto unbalanced = booking("acme");
  // Amounts appear in the message as they were given, so 99.5 keeps its one decimal beside 100.00.
  unbalanced.lines[1].amount = dec("99.5");
  auto refused = create_transaction(storage(), unbalanced);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Transaction not balanced: debit 100.00 != credit 99.5");

  // A duplicate line number fails inside the write: nothing stays, and the number is spent.
  auto duplicate = booking("acme");
  duplicate.lines[1].line_nr = 1;
  auto failed = create_transaction(storage(), duplicate);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), DomainError::Kind::Conflict);
  EXPECT_EQ(failed.error().text(), "A record with the same transaction_id and line_nr already exists");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 0);
  // Number 2 accounts for both refusals: the unbalanced booking was stopped before a number was
  // drawn, and the duplicate line used up 1.
  EXPECT_EQ(*create_transaction(storage(), booking("acme")), 2);
}

TEST_F(Bookings, ABookingOfACompanyThatDoesNotExistDrawsNoNumber) {
  // The checked write finds the journal missing first; the bare row write (the demo data's) finds
  // the company missing.
  const std::pair<Result<std::int64_t> (*)(const ledger::Books&, const Transaction&), std::string_view> writes[] = {
      {+[](const ledger::Books& s, const Transaction& b) { return create_transaction(s, b); },
       "Validation error: error.booking.unknown_journal|field=journal_id&value=MEM"},
      {+[](const ledger::Books& s, const Transaction& b) { return s.insert_transaction(b); },
       "Not found: Company with id 'nope'"}};
  for (const auto& [write, message] : writes) {
    auto refused = write(storage(), booking("nope"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), message);
  }
  EXPECT_EQ(storage().insert_transaction(booking("nope")).error().kind(), DomainError::Kind::NotFound);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sequences WHERE company_id = 'nope'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(Bookings, ClosedPeriodsStopCreateAndRemove) {
  ASSERT_TRUE(ensure_fiscal_periods(pool(), "acme", 2024));
  // Stored while the period is still open, so that there is a booking whose removal can be refused
  // later.
  auto id = *create_transaction(storage(), booking("acme"));
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 3));

  auto refused = create_transaction(storage(), booking("acme"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Period 3 of year 2024 is closed - no mutations allowed");

  // A booking labelled with an open period but dated in a closed one is refused as well: the
  // opening period 0 on a day of the closed first period.
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 1));
  // Period 0 accepts a January date, so the label passes. The date is what leads to the closed
  // period 1, and the error names 1 rather than 0.
  auto mislabelled = create_transaction(storage(), booking("acme", "1.00", "2024-01-10", 0));
  ASSERT_FALSE(mislabelled);
  EXPECT_EQ(mislabelled.error(), DomainError::period_closed(2024, 1));

  auto removal = remove_transaction(storage(), "acme", id);
  ASSERT_FALSE(removal);
  EXPECT_EQ(removal.error(), DomainError::period_closed(2024, 3));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme'"), 2);

  // Validation comes first, and a missing period row allows the booking.
  auto empty = booking("acme");
  // March 2024 is still closed here, so the missing lines are reported ahead of the closed period.
  empty.lines.clear();
  EXPECT_EQ(create_transaction(storage(), empty).error().message(),
            "Validation error: Transaction must have at least one line");
  auto without_periods = booking("acme", "5", "2030-01-01", 1);
  without_periods.fiscal_year = 2030;
  EXPECT_TRUE(create_transaction(storage(), without_periods));
  // Removing a number that does not exist counts as success, not as an error.
  EXPECT_TRUE(remove_transaction(storage(), "acme", 12345));
}

TEST_F(Bookings, ConcurrentBookingsAllSucceedWithDistinctNumbers) {
  constexpr int kThreads = 20;
  // Both vectors get their full size up front. A thread writes only the slots of its own index, so
  // they need no lock and are never reallocated while threads run.
  std::vector<std::int64_t> ids(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto id = create_transaction(storage(), booking("acme"));
      if (id)
        ids[i] = *id;
      else
        errors[i] = id.error().message();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  // Threads finish in no fixed order. After sorting, 1 to 20 without a gap shows that no number
  // was given out twice or lost.
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ids[i], i + 1);
}

TEST_F(Bookings, UpdateReplacesLinesAndKeepsReversal) {
  auto original = booking("acme");
  // The changed record below does not set reverses_id, so the 77 read back at the end comes from
  // the stored booking.
  original.reverses_id = 77;
  auto id = *create_transaction(storage(), original);
  auto changed = booking("acme", "20.00");
  changed.id = id;
  // The credit side is split to match the debit: 15.00 and 5.00 make 20.00. The copied line then
  // needs a number of its own, because two lines of one booking cannot share one.
  changed.lines[1].amount = dec("15.00");
  changed.lines.push_back(changed.lines[1]);
  changed.lines[2].line_nr = 3;
  changed.lines[2].amount = dec("5.00");
  changed.description = "changed";
  ASSERT_TRUE(bookings::modify_transaction(storage(), changed));
  auto stored = **storage().get_transaction("acme", id);
  EXPECT_EQ(stored.description, "changed");
  EXPECT_EQ(stored.reverses_id, 77);
  ASSERT_EQ(stored.lines.size(), 3u);
  EXPECT_EQ(stored.lines[0].amount.to_string(), "20.00");
  EXPECT_EQ(stored.lines[2].amount.to_string(), "5.00");

  // An unknown booking changes nothing.
  changed.id = 999;
  EXPECT_FALSE(bookings::modify_transaction(storage(), changed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 3);
}

TEST_F(Bookings, SearchFiltersSortsAndPages) {
  for (auto [date, description] : {std::pair{"2024-01-10", "Rent January"}, std::pair{"2024-02-10", "Rent February"},
                                   std::pair{"2024-02-11", "Coffee"}}) {
    // The period is taken from the month of the date, as the check refuses a label that does not
    // fit: 2024-02-10 gets period 2.
    auto b = booking("acme", "1", date, static_cast<std::uint8_t>(static_cast<unsigned>(day(date).month())));
    b.description = description;
    ASSERT_TRUE(create_transaction(storage(), b));
  }
  ASSERT_TRUE(create_transaction(storage(), booking("other")));

  auto descriptions = [](const PaginatedResult<Transaction>& page) {
    std::vector<std::string> out;
    for (const auto& t : page.items) out.push_back(t.description);
    return out;
  };
  // With no sort given, the order is by number, highest first. The booking of the other company is
  // not in the total.
  auto all = *storage().search_transactions("acme", {}, {1, 10, {}, {}});
  EXPECT_EQ(all.total, 3u);
  EXPECT_EQ(descriptions(all), (std::vector<std::string>{"Coffee", "Rent February", "Rent January"}));
  EXPECT_EQ(all.items[0].lines.size(), 2u);

  TransactionFilter rent;
  rent.search = "rent";
  auto by_date = *storage().search_transactions("acme", rent, {1, 10, "date", "asc"});
  EXPECT_EQ(descriptions(by_date), (std::vector<std::string>{"Rent January", "Rent February"}));
  auto upper = *storage().search_transactions("acme", rent, {1, 10, "Date", "ASC"});  // falls back to id, descending
  EXPECT_EQ(descriptions(upper), (std::vector<std::string>{"Rent February", "Rent January"}));

  TransactionFilter one_day;
  // Both ends are inclusive, so the same day as start and end finds the booking of that day.
  one_day.date_from = day("2024-02-10");
  one_day.date_to = day("2024-02-10");
  EXPECT_EQ(storage().search_transactions("acme", one_day, {1, 10, {}, {}})->total, 1u);

  // Page 5 with two per page starts at offset 8, beyond the three bookings; the total still counts
  // them all.
  auto beyond = *storage().search_transactions("acme", {}, {5, 2, {}, {}});
  EXPECT_TRUE(beyond.items.empty());
  EXPECT_EQ(beyond.total, 3u);
}

// A page of all bookings that starts in the block of numbers it begins in holds what the plain
// statement's LIMIT and OFFSET give: every page of one, seven and fifty bookings and one past the
// end, in both number orders, as the books change by every write the block counts follow (a
// booking in a block of its own, a block emptied, a booking renumbered, a booking moved to another
// company), before the counts' first pass and after it. The numbers run over several blocks and
// below zero, where a block still holds the 1,024 numbers from its first.
TEST_F(Bookings, APageStartedInItsBlockHoldsTheBookingsOfTheOffset) {
  // Numbers run from -12 * 137 = -1644 to 60 * 137 = 8220. Of the 73 rows, the 8 whose i is a
  // multiple of 9 go to the other company, which leaves 65 for acme. They are written by SQL, past
  // the booking check, and have no lines.
  ASSERT_TRUE(pool().execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT -12 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "SELECT CASE WHEN i % 9 = 0 THEN 'other' ELSE 'acme' END, i * 137, 'MEM', 'Boeking', 1, 2024, '2024-01-05' "
      "FROM n;"));
  // The steps build on one another in the same database, so their order matters. 20000 lies far
  // above the highest number, 8220. 1096 is 8 * 137 and 2055 is 15 * 137, both bookings of acme,
  // and 1023 is still free when 1096 is renumbered to it.
  const struct {
    const char* step;
    std::string_view sql;
  } kSteps[] = {
      {"as written", ""},
      {"a booking in a block of its own",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
       "VALUES ('acme', 20000, 'MEM', 'Boeking', 1, 2024, '2024-01-05')"},
      {"a block emptied", "DELETE FROM transactions WHERE company_id = 'acme' AND id = 20000"},
      {"a booking renumbered", "UPDATE transactions SET id = 1023 WHERE company_id = 'acme' AND id = 1096"},
      {"a booking moved to another company", "UPDATE transactions SET company_id = 'other' WHERE id = 2055"},
      {"before the first pass",
       "DELETE FROM booking_block_counts_complete; UPDATE booking_block_counts SET bookings = bookings + 3"},
      {"after the first pass", "INSERT INTO booking_block_counts_complete (id, counted_at) VALUES (1, 'now')"},
  };
  for (const auto& [step, sql] : kSteps) {
    SCOPED_TRACE(step);
    if (!sql.empty()) {
      ASSERT_TRUE(pool().execute_batch(sql));
    }
    for (std::string_view direction : {"desc", "asc"}) {
      SCOPED_TRACE(direction);
      // The reference list comes from a plain query over the whole company, without paging.
      auto rows = pool().fetch_all(
          fmt::format("SELECT id FROM transactions WHERE company_id = 'acme' ORDER BY id {}", direction));
      ASSERT_TRUE(rows);
      std::vector<std::int64_t> expected;
      for (const storage::Row& row : *rows) expected.push_back(*row.int64("id"));
      for (std::uint32_t per_page : {1u, 7u, 50u}) {
        std::vector<std::int64_t> seen;
        // The <= adds a page past the end when the bookings divide evenly: 65 bookings at one per
        // page give a 66th page at offset 65, which must be empty. At 50 per page, offsets 0 and
        // 50 are read and 100 ends the loop.
        for (std::uint32_t page = 1; (page - 1) * per_page <= expected.size(); ++page) {
          auto listed = storage().search_transactions("acme", {}, {page, per_page, {}, std::string(direction)});
          ASSERT_TRUE(listed) << listed.error().message();
          // The total must match the rows even after the step that raises the stored block counts
          // by 3.
          EXPECT_EQ(listed->total, expected.size());
          for (const auto& booking : listed->items) seen.push_back(booking.id);
        }
        EXPECT_EQ(seen, expected) << "pages of " << per_page;
      }
    }
  }
}

TEST_F(Bookings, JournalsInUseCannotBeDeleted) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(create_transaction(storage(), booking("acme")));
  auto refused = storage().delete_journal("acme", "MEM");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Validation error: Cannot delete journal 'MEM': 3 transactions exist");
  // Numbers 1 to 3 are the ones drawn in the loop above. With these bookings gone, the journal is
  // no longer in use and can be deleted.
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(remove_transaction(storage(), "acme", id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 0);  // lines go with their booking
  EXPECT_TRUE(storage().delete_journal("acme", "MEM"));
  EXPECT_FALSE(*storage().get_journal("acme", "MEM"));
}

}  // namespace
}  // namespace mendavor::ledger
