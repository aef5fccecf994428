// The period totals of the books: the schema's triggers keep them equal to a recount of the lines
// through every kind of write, the bulk writer's own adding matches the triggers', the first start
// adds up books written before the totals existed, and a reader's text of a total has the places
// its lines have.
#include "storage/period_totals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/decimal.h"
#include "ledger/booking_bulk_writer.h"
#include "storage/migrations.h"
#include "support/migrated_database.h"
#include "support/period_totals_recount.h"

namespace mendavor::storage {
namespace {

// The fixture gives each test a migrated database with two journals and short helpers that write
// through plain SQL, so the schema's own triggers do the adding. A test writes books, then asks
// differences() for zero; since empty books also differ from nothing, tests pair that with counts
// or exact figures where it matters.
class PeriodTotalsTest : public testing::MigratedDatabaseTest {
 protected:
  // The base class has to run first, because the journals table comes from its migrations. OR
  // REPLACE lets the insert pass even if a journal with the same key is already there.
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(
        pool().execute_batch("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                             "('default', 'M', 'Memoriaal', 'Memorial'), ('default', 'V', 'Verkoop', 'Sales');"));
  }

  // Fiscal year and date are fixed, so two bookings made here land in different totals only
  // through period or journal. The ASSERT in a helper ends the helper, not the calling test, which
  // goes on but is marked as failed.
  void booking(std::int64_t id, std::int64_t period = 1, std::string_view journal = "M") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date) VALUES ('default', ?1, ?2, 'b', ?3, 2024, '2024-03-01')",
                       {id, journal, period}));
  }
  // The booking must be written first, as a line refers to it by number. The amount is passed as
  // text, which keeps "12.5" and "12.50" apart, and without a base the column is set to NULL.
  void line(std::int64_t booking, std::int64_t nr, std::string_view account, std::string_view amount,
            std::string_view side = "Debit", std::optional<std::string> base = std::nullopt) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                       "effective_date, description, amount, debit_credit, base_amount) "
                       "VALUES ('default', ?1, ?2, ?3, '2024-03-01', 'l', ?4, ?5, ?6)",
                       {booking, nr, account, amount, side, base}));
  }
  // How many totals differ from a recount of the lines.
  std::int64_t differences() {
    // The shared recount query is wrapped in a COUNT, and its one parameter is the company, so
    // only the rows of 'default' are compared. Zero means that the kept totals and the recount
    // agree.
    return count(fmt::format("SELECT COUNT(*) FROM ({})", testing::kPeriodTotalsDifferences), {"default"});
  }
  // Counts rows, not amounts, and over all companies: a leftover row whose figures are all zero
  // would still show up here.
  std::int64_t totals() { return count("SELECT COUNT(*) FROM period_account_totals"); }
};

TEST_F(PeriodTotalsTest, SummedPlacesReadsAnAmountAsTheSchemaDoes) {
  // places is the number of decimals of an amount that can be summed, or -1 for one that cannot.
  struct Case {
    std::string_view amount;
    int places;
  };
  // The refusals are of three kinds: too many decimals ("1.234"), too many digits (sixteen nines,
  // though a plain whole number) and text that is not a strict number, such as "1.", ".5", "+1" or
  // " 1". Leading zeros and "-0" are accepted.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"121", 0},
      {"007", 0},
      {"12.5", 1},
      {"-0.5", 1},
      {"12.50", 2},
      {"-0.01", 2},
      {"999999999999.99", 2},
      {"9999999999999999", -1},
      {"1.234", -1},
      {"1.", -1},
      {".5", -1},
      {"-.5", -1},
      {"-", -1},
      {"", -1},
      {"1-2", -1},
      {"--1", -1},
      {"+1", -1},
      {"1e5", -1},
      {" 1", -1},
      {"1.2.3", -1},
      {"12,50", -1},
      {"abc", -1},
      {"1.-5", -1},
  };
  booking(1);
  std::int64_t nr = 0;
  // Each case gets its own line number, counted from 1, so the row read back belongs to that
  // amount alone. The C++ function and the schema are held to the same expected value; a change to
  // the rule in one of them has to be made in the other too.
  for (const Case& c : cases) {
    EXPECT_EQ(summed_places(c.amount), c.places) << c.amount;
    line(1, ++nr, "1000", c.amount);
    EXPECT_EQ(count("SELECT places FROM period_account_line_places WHERE transaction_id = 1 AND line_nr = ?1", {nr}),
              c.places)
        << c.amount;
  }
  // An amount stored as bytes, not as text, is not summed either.
  ASSERT_TRUE(pool().execute("UPDATE transaction_lines SET amount = X'35' WHERE transaction_id = 1 AND line_nr = 1"));
  EXPECT_EQ(count("SELECT places FROM period_account_line_places WHERE transaction_id = 1 AND line_nr = 1"), -1);
  EXPECT_EQ(differences(), 0);
}

TEST_F(PeriodTotalsTest, EveryWriteOfALineOrABookingKeepsTheTotalsEqualToTheLines) {
  const std::vector<std::pair<std::string_view, std::string_view>> steps = {
      {"lines of a booking and of a second one",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
       "('default', 1, 'M', 'b', 1, 2024, '2024-01-05'), ('default', 2, 'V', 'b', 2, 2024, '2024-02-05');"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit, base_amount) VALUES "
       "('default', 1, 1, '8000', '2024-01-05', 'l', '100.00', 'Credit', NULL), "
       "('default', 1, 2, '1000', '2024-01-05', 'l', '100', 'Debit', NULL), "
       "('default', 2, 1, '8000', '2024-02-05', 'l', '12.5', 'Credit', NULL), "
       "('default', 2, 2, '1000', '2024-02-05', 'l', '9.123', 'Debit', '10.00'), "
       "('default', 2, 3, '1000', '2024-02-05', 'l', '2.005', 'Debit', NULL);"},
      {"an amount changed", "UPDATE transaction_lines SET amount = '3.00' WHERE transaction_id = 1 AND line_nr = 1"},
      {"a line's account and side changed",
       "UPDATE transaction_lines SET account_id = '4000', debit_credit = 'Debit' WHERE transaction_id = 2 AND "
       "line_nr = 1"},
      {"a base amount dropped", "UPDATE transaction_lines SET base_amount = NULL WHERE transaction_id = 2"},
      {"a line moved to another booking",
       "UPDATE transaction_lines SET transaction_id = 1, line_nr = 7 WHERE transaction_id = 2 AND line_nr = 3"},
      {"a booking's period", "UPDATE transactions SET period_number = 3 WHERE id = 1"},
      {"a booking's journal and year", "UPDATE transactions SET journal_id = 'M', fiscal_year = 2025 WHERE id = 2"},
      {"a booking taken back to draft", "UPDATE transactions SET is_posted = 0 WHERE id = 2"},
      {"a booking's description (no total moves)", "UPDATE transactions SET description = 'x' WHERE id = 1"},
      {"a line deleted", "DELETE FROM transaction_lines WHERE transaction_id = 1 AND line_nr = 2"},
      {"a booking deleted with its lines", "DELETE FROM transactions WHERE id = 2"},
      {"lines written before their booking",
       "BEGIN; PRAGMA defer_foreign_keys = ON;"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit) VALUES ('default', 3, 1, '8000', '2024-04-01', 'l', '4.10', 'Credit');"
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
       "('default', 3, 'M', 'b', 4, 2024, '2024-04-01'); COMMIT;"},
  };
  // Comparing after each step, not just at the end, names the step that broke the totals and keeps
  // a later step from hiding an earlier error.
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(pool().execute_batch(sql)) << what;
    EXPECT_EQ(differences(), 0) << what;
  }
  EXPECT_EQ(count("SELECT cents FROM period_account_totals WHERE account_id = '8000' AND period_number = 3"), 300);
  // What is left on account 1000 is the line of 2.005 that moved to booking 1: three decimals and
  // no base amount, so it is counted as unsummed.
  EXPECT_EQ(count("SELECT lines_unsummed FROM period_account_totals WHERE account_id = '1000'"), 1);

  // A company's rows go table by table, the totals first: nothing is left behind.
  ASSERT_TRUE(
      pool().execute_batch("DELETE FROM period_account_totals WHERE company_id = 'default';"
                           "DELETE FROM transaction_lines WHERE company_id = 'default';"
                           "DELETE FROM transactions WHERE company_id = 'default';"));
  // The later deletes of lines and bookings must not bring back rows for totals that are already
  // gone, not even rows of zero.
  EXPECT_EQ(totals(), 0);
}

TEST_F(PeriodTotalsTest, ABulkWriterAddsItsLinesAsTheTriggersWould) {
  // One amount for each situation: two decimals, none, three (which cannot be summed) and one
  // decimal with a minus sign. The writer is given pointers into this vector, so it is declared
  // outside the block and stays unchanged while the writer is in use.
  const std::vector<Decimal> amounts = {*Decimal::parse("100.00"), *Decimal::parse("21"), *Decimal::parse("1.005"),
                                        *Decimal::parse("-0.5")};
  booking(1);  // written before the writer: its new line is added from the books
  {
    // The writer works inside this transaction. The block ends both before the checks below, which
    // go through the pool and see what was committed.
    auto db = pool().begin_immediate();
    ASSERT_TRUE(db);
    auto writer = ledger::BookingBulkWriter::open(*db);
    ASSERT_TRUE(writer) << writer.error().message();
    // Each booking gets its own period, equal to its id, and the journals alternate: even ids go
    // to M, odd ones to V.
    for (std::int64_t id = 2; id <= 5; ++id) {
      ASSERT_TRUE(writer->booking({.company_id = "default",
                                   .id = id,
                                   .journal_id = id % 2 ? "V" : "M",
                                   .description = "b",
                                   .period_number = id,
                                   .fiscal_year = 2024,
                                   .date = *parse_date("2024-05-01")}));
      // Odd lines credit 8000 and even lines debit 1000. In each booking the debit side is thus 21
      // and -0.5, together 20.50 or 2050 cents, while the credit side mixes 100.00 with the
      // unsummed 1.005.
      for (std::int64_t nr = 1; nr <= 4; ++nr) {
        ASSERT_TRUE(writer->line("default", id,
                                 {.line_nr = nr,
                                  .account_id = nr % 2 ? "8000" : "1000",
                                  .effective_date = *parse_date("2024-05-01"),
                                  .description = "l",
                                  .amount = &amounts[static_cast<std::size_t>(nr - 1)],
                                  .debit_credit = nr % 2 ? DebitCredit::Credit : DebitCredit::Debit}));
      }
    }
    ASSERT_TRUE(writer->line("default", 1,
                             {.line_nr = 1,
                              .account_id = "8000",
                              .effective_date = *parse_date("2024-03-01"),
                              .description = "l",
                              .amount = &amounts[0]}));
    // finish() comes before the commit, so that whatever it still writes belongs to the same
    // transaction as the lines.
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(db->commit());
  }
  // Four bookings of four lines plus the one added to booking 1. Without this count and the one on
  // totals(), a writer that wrote nothing would pass the comparison.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 17);
  EXPECT_EQ(differences(), 0);
  EXPECT_GT(totals(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM period_account_totals_deferred"), 0);
  // The triggers count again after the writer: a line written now is added by its own.
  line(1, 2, "1000", "100.00");
  EXPECT_EQ(differences(), 0);
}

// The kept counts of the bookings by review status follow every write of a booking, the bulk
// writer's included, and leave no row for a company without bookings.
TEST_F(PeriodTotalsTest, TheReviewCountsFollowEveryWriteOfABooking) {
  // Zero rows means that the kept review counts of 'default' equal a recount of its bookings.
  auto review_differences = [&] {
    return count(fmt::format("SELECT COUNT(*) FROM ({})", testing::kReviewCountsDifferences), {"default"});
  };
  // Approving bookings 1 and 2 in one statement takes them from different statuses, 'question' and
  // 'open', so the counts have to follow each row and not the statement.
  const std::vector<std::pair<std::string_view, std::string_view>> steps = {
      {"bookings written",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
       "fiscal_year, date) VALUES ('default', 1, 'M', 'b', 1, 2024, '2024-01-05'), "
       "('default', 2, 'M', 'b', 1, 2024, '2024-01-05'), ('default', 3, 'V', 'b', 2, 2024, "
       "'2024-02-05')"},
      {"a question asked", "UPDATE transactions SET review_status = 'question' WHERE id = 1"},
      {"two approved", "UPDATE transactions SET review_status = 'approved' WHERE id IN (1, 2)"},
      {"a booking's period (no count moves)", "UPDATE transactions SET period_number = 3 WHERE id = 3"},
      {"a booking deleted", "DELETE FROM transactions WHERE id = 2"},
  };
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(pool().execute_batch(sql)) << what;
    EXPECT_EQ(review_differences(), 0) << what;
  }
  {
    auto db = pool().begin_immediate();
    ASSERT_TRUE(db);
    auto writer = ledger::BookingBulkWriter::open(*db);
    ASSERT_TRUE(writer) << writer.error().message();
    for (std::int64_t id = 10; id < 13; ++id) {
      ASSERT_TRUE(writer->booking({.company_id = "default",
                                   .id = id,
                                   .journal_id = "M",
                                   .description = "b",
                                   .period_number = 1,
                                   .fiscal_year = 2024,
                                   .date = *parse_date("2024-01-10")}));
    }
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(db->commit());
  }
  EXPECT_EQ(review_differences(), 0) << "the bulk writer's bookings";
  // Booking 3 was never given another status and 10, 11 and 12 came from the bulk writer, which
  // makes four. None of them names a status when written, so 'open' is what a new booking starts
  // with.
  EXPECT_EQ(count("SELECT bookings FROM booking_review_counts WHERE review_status = 'open'"), 4);
  ASSERT_TRUE(pool().execute_batch("DELETE FROM transactions WHERE company_id = 'default'"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_review_counts"), 0);
}

// The first start adds the books up in one pass, which commits with the row that says so: a
// start without the row (books of before the totals, or a pass that failed) adds up again from
// nothing, whatever the table held; a start with it leaves the totals alone.
TEST_F(PeriodTotalsTest, AStartWithoutCompleteTotalsAddsUpTheBooksOnce) {
  booking(1);
  line(1, 1, "8000", "100.00", "Credit");
  line(1, 2, "1000", "7", "Debit");
  booking(2, 2, "V");
  line(2, 1, "8000", "0.5", "Credit");
  // Removing the row that marks the totals as complete makes the next start add up again. The
  // planted total on account 9999 has no lines behind it, so it survives only if the pass fails to
  // clear the table first.
  ASSERT_TRUE(pool().execute_batch(
      "DELETE FROM period_account_totals_complete;"
      "INSERT INTO period_account_totals VALUES ('default', 2024, 9, 'M', 1, '9999', 'Debit', 1, 1, 0, 0, 0);"));
  // The first round runs without the completion row and the second with it; both must end in the
  // same state.
  for (int start = 0; start < 2; ++start) {
    EXPECT_EQ(run_migration_scripts(pool(), migration_scripts()).skipped_unexpected(), 0u);
    EXPECT_EQ(differences(), 0) << start;
    // Three totals: 8000 credit and 1000 debit in period 1 of M, and 8000 credit in period 2 of V.
    // A fourth would be the planted row.
    EXPECT_EQ(totals(), 3) << start;
    EXPECT_EQ(count("SELECT COUNT(*) FROM period_account_totals_complete"), 1) << start;
  }
}

// Needs no database: the totals are built by hand, and fields a case leaves out keep their
// defaults.
TEST(PeriodTotalText, HasThePlacesOfTheLineWithTheMost) {
  struct Case {
    PeriodTotal total;
    std::optional<std::string> text;
  };
  // The highest place count with any lines sets the decimals: 15050 cents with lines of 0 and 1
  // decimals reads "150.5", while 15000 with a line of 2 decimals reads "150.00". No text is given
  // when a line is unsummed, the cents are not exact, a line count is negative, or the cents do
  // not fit the places, as with 150 cents from whole amounts only.
  const Case cases[] = {
      {{.cents = 15000, .lines_0dp = 2}, "150"},
      {{.cents = 15050, .lines_0dp = 1, .lines_1dp = 1}, "150.5"},
      {{.cents = 15000, .lines_0dp = 1, .lines_2dp = 1}, "150.00"},
      {{.cents = -50, .lines_2dp = 3}, "-0.50"},
      {{.cents = 0, .lines_0dp = 1, .lines_2dp = 1}, "0.00"},
      {{.cents = 100, .lines_2dp = 1, .lines_unsummed = 1}, std::nullopt},
      {{.cents = 100, .cents_exact = false, .lines_2dp = 1}, std::nullopt},
      {{.cents = 150, .lines_0dp = 1}, std::nullopt},  // no sum of whole amounts
      {{.cents = 100, .lines_0dp = -1}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(total_amount_text(c.total), c.text) << c.total.cents;
  }
}

}  // namespace
}  // namespace mendavor::storage
