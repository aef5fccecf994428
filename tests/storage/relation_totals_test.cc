// The relation totals and the kept open items of the books: the schema's triggers keep the year
// totals, the running day sums and the open items equal to a recount of the lines through every
// kind of write, a bulk writer's deferred lines
// are folded in when it resumes, a copied company takes its totals along, and the first start adds
// up books written before the totals existed.
#include "storage/relation_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ledger/booking_bulk_writer.h"
#include "storage/migrations.h"
#include "storage/period_totals.h"
#include "storage/pool.h"
#include "support/migrated_database.h"
#include "support/relation_totals_recount.h"

namespace mendavor::storage {
namespace {

// The tests share one starting state: companies 'default' and 'copy', and a journal 'M' in
// 'default' with the day-to-day type 'Memorial'. The bookings below use that journal, and one step
// later turns it into an opening journal and back.
class RelationTotalsTest : public testing::MigratedDatabaseTest {
 protected:
  // The base SetUp comes first because pool() is used right after it. A failed ASSERT here is
  // fatal, so googletest skips the test body and no test runs on a half-filled database.
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    // OR IGNORE leaves a company 'copy' that is already there untouched, while OR REPLACE
    // overwrites a journal 'M' so that its type is 'Memorial' whatever was there before.
    ASSERT_TRUE(
        pool().execute_batch("INSERT OR IGNORE INTO companies (id, name) VALUES ('copy', 'copy');"
                             "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                             "('default', 'M', 'Memoriaal', 'Memorial');"));
  }
  // What differs from a recount of the company's lines, one text per row: the relation totals,
  // then the open items.
  std::vector<std::string> differences(std::string_view company = "default") {
    // An empty result means that both queries found nothing to report. The function returns a
    // vector, so it cannot use ASSERT, which needs a void function. A query that fails is recorded
    // with EXPECT and skipped, so the test still fails even though the list may be empty.
    std::vector<std::string> out;
    for (std::string_view sql : {testing::kRelationTotalsDifferences, testing::kOpenItemTotalsDifferences}) {
      auto rows = pool().fetch_all(sql, {company});
      EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
      if (!rows) continue;
      // The first column stands for the row, whatever its name. lenient_text gives nothing for a
      // value that is not text, and "?" then takes its place, so that a difference is never lost
      // because it cannot be shown.
      for (const Row& row : *rows) out.push_back(row.lenient_text(row.names().front()).value_or("?"));
    }
    return out;
  }
  // Counts the day rows of 'default' alone, so rows of a copied company do not disturb it.
  std::int64_t days() { return count("SELECT COUNT(*) FROM relation_day_totals WHERE company_id = 'default'"); }
};

// Each write is one step; after every step the kept rows equal the recount. The bookings are dated
// so that a change in the middle of a run moves the running sums of the dates after it.
TEST_F(RelationTotalsTest, EveryWriteOfALineOrABookingKeepsTheTotalsEqualToTheLines) {
  const std::vector<std::pair<std::string_view, std::string_view>> steps = {
      {"bookings of three dates with lines of and without relations",
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
       "currency) VALUES ('default', 1, 'M', 'b', 1, 2024, '2024-01-05', 'EUR'), "
       "('default', 2, 'M', 'b', 2, 2024, '2024-02-05', 'USD'), ('default', 3, 'M', 'b', 3, 2024, '2024-03-05', "
       "'EUR');"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit, relation_id, base_amount, invoice_ref) VALUES "
       "('default', 1, 1, '1300', '2024-01-05', 'l', '121.00', 'Debit', 'R1', NULL, 'F1'), "
       "('default', 1, 2, '8000', '2024-01-05', 'l', '121.00', 'Credit', NULL, NULL, 'F1'), "
       "('default', 2, 1, '1300', '2024-02-05', 'l', '50', 'Debit', 'R1', '45.5', 'F2'), "
       "('default', 2, 2, '1300', '2024-02-05', 'l', '9.123', 'Credit', 'R2', NULL, 'F1'), "
       "('default', 3, 1, '1300', '2024-03-05', 'l', '30.5', 'Credit', 'R1', NULL, 'F1'), "
       "('default', 3, 2, '1300', '2024-03-05', 'l', '7', 'Debit', NULL, NULL, 'F3');"},
      {"an amount changed in the middle of a run",
       "UPDATE transaction_lines SET amount = '100.00' WHERE transaction_id = 1 AND line_nr = 1"},
      {"a line given a relation",
       "UPDATE transaction_lines SET relation_id = 'R2' WHERE transaction_id = 1 AND "
       "line_nr = 2"},
      {"a line's relation, account and side changed",
       "UPDATE transaction_lines SET relation_id = 'R3', account_id = '1600', debit_credit = 'Credit' "
       "WHERE transaction_id = 2 AND line_nr = 1"},
      {"a base amount dropped", "UPDATE transaction_lines SET base_amount = NULL WHERE transaction_id = 2"},
      {"a booking moved to another date before the others", "UPDATE transactions SET date = '2023-12-31' WHERE id = 3"},
      {"a booking's currency", "UPDATE transactions SET currency = 'GBP' WHERE id = 2"},
      {"a booking's year", "UPDATE transactions SET fiscal_year = 2025 WHERE id = 2"},
      {"a booking taken back to draft", "UPDATE transactions SET is_posted = 0 WHERE id = 1"},
      {"a booking's description (nothing moves)", "UPDATE transactions SET description = 'x' WHERE id = 1"},
      {"an invoice reference changed",
       "UPDATE transaction_lines SET invoice_ref = 'F2' WHERE transaction_id = 3 AND "
       "line_nr = 1"},
      {"a line's date",
       "UPDATE transaction_lines SET effective_date = '2024-12-01' WHERE transaction_id = 3 AND "
       "line_nr = 1"},
      {"a booking moved to period 0 and back", "UPDATE transactions SET period_number = 0 WHERE id = 3"},
      {"its journal made an opening journal",
       "UPDATE transactions SET period_number = 3 WHERE id = 3;"
       "UPDATE journals SET journal_type = 'Opening' WHERE company_id = 'default' AND id = 'M'"},
      {"and a day-to-day journal again",
       "UPDATE journals SET journal_type = 'Memorial' WHERE company_id = 'default' AND id = 'M'"},
      {"a line moved to another booking",
       "UPDATE transaction_lines SET transaction_id = 3, line_nr = 9 WHERE transaction_id = 2 AND line_nr = 2"},
      {"a booking dated as another (two lines on one day)",
       "UPDATE transactions SET date = '2024-01-05', is_posted = 1 WHERE id = 3"},
      {"a line deleted", "DELETE FROM transaction_lines WHERE transaction_id = 3 AND line_nr = 1"},
      {"a booking deleted with its lines", "DELETE FROM transactions WHERE id = 2"},
      {"lines written before their booking",
       "BEGIN; PRAGMA defer_foreign_keys = ON;"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit, relation_id) VALUES ('default', 4, 1, '1300', '2024-04-01', 'l', '4.10', 'Debit', "
       "'R1');"
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
       "('default', 4, 'M', 'b', 4, 2024, '2024-04-01'); COMMIT;"},
  };
  // A step that cannot run ends the test, since later steps need its result; a difference is noted
  // and the loop goes on. Comparing with an empty vector, rather than asking for empty(), makes a
  // failure print the differing rows under the step's name.
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(pool().execute_batch(sql)) << what;
    EXPECT_EQ(differences(), std::vector<std::string>{}) << what;
  }
  // The odd amount (three places) is counted apart, and the day rows of dates left without lines
  // are gone.
  EXPECT_EQ(count("SELECT SUM(lines_odd) FROM relation_year_totals WHERE company_id = 'default'"), 1);
  // COUNT(DISTINCT) takes a single expression, so the parts of the key are joined into one text.
  // Four keys are left here: R1 on 1300 and R2 on 8000 from draft booking 1, R2 on 1300 from
  // booking 3 and R1 on 1300 from booking 4. Booking 3 shares its date with booking 1 but is
  // posted, so it has a row of its own.
  EXPECT_EQ(days(), count("SELECT COUNT(DISTINCT is_posted || account_id || relation_id || fiscal_year || date) FROM "
                          "relation_line_terms "
                          "WHERE company_id = 'default'"));
}

// A bulk writer defers its company: its lines are noted, and folded into the running sums of
// dates that already had rows, before and after them, when it resumes.
TEST_F(RelationTotalsTest, ABulkWritersLinesAreFoldedInWhenItResumes) {
  // These two bookings are written while the triggers still count, so R1 on 1300 has day rows on
  // 10 January and 10 June before the writer opens.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
      "('default', 1, 'M', 'b', 1, 2024, '2024-01-10'), ('default', 2, 'M', 'b', 6, 2024, '2024-06-10');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, relation_id, invoice_ref) VALUES "
      "('default', 1, 1, '1300', '2024-01-10', 'l', '10', 'Debit', 'R1', 'F1'), "
      "('default', 2, 1, '1300', '2024-06-10', 'l', '20.5', 'Debit', 'R1', 'F9');"));
  const Decimal amounts[] = {*Decimal::parse("100.00"), *Decimal::parse("7"), *Decimal::parse("1.005")};
  {
    // The writer works inside this transaction and is declared after it, so it is destroyed first.
    // The block ends before the checks, which go through the pool again.
    auto db = pool().begin_immediate();
    ASSERT_TRUE(db);
    auto writer = ledger::BookingBulkWriter::open(*db);
    ASSERT_TRUE(writer) << writer.error().message();
    // The dates cover the cases of folding in: a day that has a row, a new day between two rows,
    // the other existing day and a new day after the last. Booking 3 takes the first date and
    // booking 6 the last.
    const char* dates[] = {"2024-01-10", "2024-03-01", "2024-06-10", "2024-09-01"};
    for (std::int64_t id = 3; id <= 6; ++id) {
      const Date date = *parse_date(dates[id - 3]);
      ASSERT_TRUE(writer->booking({.company_id = "default",
                                   .id = id,
                                   .journal_id = "M",
                                   .description = "b",
                                   .period_number = id,
                                   .fiscal_year = 2024,
                                   .date = date}));
      for (std::int64_t nr = 1; nr <= 3; ++nr) {
        ASSERT_TRUE(writer->line("default", id,
                                 {.line_nr = nr,
                                  .account_id = nr == 3 ? "8000" : "1300",
                                  .effective_date = date,
                                  .description = "l",
                                  .amount = &amounts[nr - 1],
                                  .debit_credit = nr == 1 ? DebitCredit::Debit : DebitCredit::Credit,
                                  .relation_id = nr == 3 ? std::nullopt : std::optional<std::string_view>("R1"),
                                  .invoice_ref = "F1"}));
      }
    }
    // A line of a booking written before the writer.
    ASSERT_TRUE(writer->line("default", 1,
                             {.line_nr = 2,
                              .account_id = "1300",
                              .effective_date = *parse_date("2024-01-10"),
                              .description = "l",
                              .amount = &amounts[1],
                              .debit_credit = DebitCredit::Credit,
                              .relation_id = "R2",
                              .invoice_ref = "F9"}));
    // finish() must come before commit(), so that the totals it brings up to date are committed
    // together with the lines.
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(db->commit());
  }
  // Two earlier lines, two lines with a relation in each of four bookings and the added R2 line
  // make 11. The four lines on 8000 have no relation and do not count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_line_terms WHERE company_id = 'default'"), 11);
  EXPECT_EQ(differences(), std::vector<std::string>{});
  // The triggers count again after the writer.
  ASSERT_TRUE(pool().execute("DELETE FROM transaction_lines WHERE transaction_id = 4 AND line_nr = 1"));
  // The deleted line was the 100.00 debit of 1 March. The day keeps its row for the 7 credit, and
  // the running sums from that date on drop by 100, to 96, 209.5 and 302.5, while 10 January stays
  // at 103.
  EXPECT_EQ(differences(), std::vector<std::string>{});
}

TEST_F(RelationTotalsTest, ACopiedCompanyTakesItsTotalsAlong) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
      "('default', 1, 'M', 'b', 1, 2024, '2024-01-10'), ('default', 2, 'M', 'b', 2, 2024, '2024-02-10');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, relation_id, invoice_ref) VALUES "
      "('default', 1, 1, '1300', '2024-01-10', 'l', '10', 'Debit', 'R1', 'F1'), "
      "('default', 2, 1, '1300', '2024-02-10', 'l', '2.50', 'Credit', 'R1', 'F1');"));
  auto db = pool().begin_immediate();
  ASSERT_TRUE(db);
  // The callback copies the books through the same transaction as the totals, so both are
  // committed or neither is. Bookings go before their lines, because a line refers to its booking.
  // The return type is written out because it cannot be deduced from "return {}".
  ASSERT_TRUE(copy_books_with_totals(*db, "default", "copy", [&]() -> Result<void> {
    TRY(db->execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "SELECT 'copy', id, journal_id, description, period_number, fiscal_year, date FROM transactions "
        "WHERE company_id = 'default'"));
    TRY(db->execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit, relation_id, invoice_ref) SELECT 'copy', transaction_id, line_nr, "
        "account_id, effective_date, description, amount, debit_credit, relation_id, invoice_ref FROM "
        "transaction_lines "
        "WHERE company_id = 'default'"));
    return {};
  }));
  ASSERT_TRUE(db->commit());
  // An empty copy would also show no differences, so the two counts below prove that rows arrived:
  // two dates give two day rows, and both lines carry R1 and F1 on 1300, which makes one open
  // item.
  EXPECT_EQ(differences("copy"), std::vector<std::string>{});
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_day_totals WHERE company_id = 'copy'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM open_item_totals WHERE company_id = 'copy'"), 1);
}

// The first start adds the books up from nothing, whatever the tables held; a start with the row
// that says so leaves them alone.
TEST_F(RelationTotalsTest, AStartWithoutCompleteTotalsAddsUpTheBooksOnce) {
  // The rows are spoiled after the inserts, so the triggers cannot alter them again. Two kinds of
  // damage are made: wrong values in rows that belong there, and a year row for R9, which has no
  // lines at all and would survive a repair that only updated the rows of existing lines.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
      "('default', 1, 'M', 'b', 1, 2024, '2024-01-10'), ('default', 2, 'M', 'b', 2, 2024, '2024-02-10');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, relation_id, invoice_ref) VALUES "
      "('default', 1, 1, '1300', '2024-01-10', 'l', '10', 'Debit', 'R1', 'F1'), "
      "('default', 2, 1, '1300', '2024-02-10', 'l', '2.5', 'Credit', 'R1', 'F1');"
      "DELETE FROM relation_totals_complete; DELETE FROM open_item_totals_complete;"
      "UPDATE open_item_totals SET lines = 9;"
      "UPDATE relation_day_totals SET cum_cents = 1;"
      "INSERT INTO relation_year_totals VALUES ('default', 1, '9999', 'R9', '', 2024, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, "
      "0);"));
  EXPECT_FALSE(*relation_totals_complete(pool()));
  // The first start finds neither completeness row and has to rebuild; the second finds both. Two
  // day rows after each start show that nothing is added twice: R1 stands at 10 in January and 7.5
  // in February.
  for (int start = 0; start < 2; ++start) {
    EXPECT_EQ(run_migration_scripts(pool(), migration_scripts()).skipped_unexpected(), 0u);
    EXPECT_EQ(differences(), std::vector<std::string>{}) << start;
    EXPECT_EQ(days(), 2) << start;
    EXPECT_TRUE(*relation_totals_complete(pool())) << start;
    EXPECT_TRUE(*open_item_totals_complete(pool())) << start;
  }
}

}  // namespace
}  // namespace mendavor::storage
