// Which bookings the import takes for opening bookings, of the file and of the company, and what
// the keep-existing rule then skips.
#include "xaf/audit_file_import.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ledger/books.h"
#include "support/migrated_database.h"

namespace mendavor::xaf {
namespace {

class AuditFileImportTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  static ParsedTransaction booking(std::string journal, std::uint8_t period) {
    ParsedTransaction t;
    t.journal_id = std::move(journal);
    t.period_number = period;
    t.date = Date{std::chrono::year(2024), std::chrono::month(1), std::chrono::day(2)};
    for (auto [nr, side] : {std::pair{1, DebitCredit::Debit}, std::pair{2, DebitCredit::Credit}}) {
      ParsedTransactionLine line;
      line.account_id = "1000";
      line.line_nr = nr;
      line.amount = *Decimal::parse("1.00");
      line.effective_date = t.date;
      line.debit_credit = side;
      t.lines.push_back(line);
    }
    return t;
  }
  Result<ImportSummary> run(const ParsedAuditFile& file) {
    return import_parsed_audit_file(ledger::Books(pool_), file, {"acme", std::nullopt, true});
  }
};

TEST_F(AuditFileImportTest, OpeningBookingsByPeriodZeroOrTheFilesOwnOpeningJournals) {
  ParsedAuditFile file;
  file.header.fiscalYear = 2024;
  file.company_name = "Acme";
  file.journals = {{"INK", "Inkoop", JournalType::Purchase}, {"BEG", "Begin", JournalType::Opening}};
  file.ledger_accounts = {{"1000", "Kas", AccountType::Balance, std::nullopt, std::nullopt}};
  const Decimal one = *Decimal::parse("1.00");
  // An opening booking already in the books of 2024 makes the keep-existing rule apply.
  ASSERT_TRUE(run(ParsedAuditFile{file.header,
                                  "",
                                  "Acme",
                                  "",
                                  "",
                                  {},
                                  file.ledger_accounts,
                                  {},
                                  {},
                                  file.journals,
                                  {booking("INK", 0)},
                                  one,
                                  one,
                                  2}));
  ASSERT_TRUE(
      pool().execute("INSERT INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('acme', 'DBOPEN', 'Alleen hier', 'Opening')"));
  struct Case {
    ParsedTransaction booking;
    bool skipped;
  };
  const Case cases[] = {
      {booking("INK", 0), true},      // period 0 in a purchase journal
      {booking("BEG", 1), true},      // a journal of type Opening in the file
      {booking("INK", 1), false},     //
      {booking("DBOPEN", 2), false},  // Opening only in the database: not an opening booking of the file
      {booking("beg", 1), false},     // ids compare exactly
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each a file of other books: the same bookings of the same books would be refused as imported.
    file.company_ident = std::to_string(++n);
    file.transactions = {c.booking, booking("INK", 0)};
    // Skipped bookings still count in the file's totals.
    file.total_debit = file.total_credit = *Decimal::parse("2.00");
    auto summary = run(file);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_TRUE(summary->opening_balance_overlap_detected);
    EXPECT_EQ(summary->opening_balance_mode_applied, "keep_existing");
    EXPECT_EQ(summary->opening_balance_rows_skipped, c.skipped ? 2 : 1) << c.booking.journal_id;
    EXPECT_EQ(summary->transactions, c.skipped ? 0 : 1) << c.booking.journal_id;
  }
}

// The import writes each line with its booking's date, as every booking road does: none is left
// for the posting checks to complete.
TEST_F(AuditFileImportTest, EveryImportedLineCarriesItsBookingsDate) {
  ParsedAuditFile file;
  file.header.fiscalYear = 2024;
  file.company_name = "Acme";
  file.journals = {{"INK", "Inkoop", JournalType::Purchase}};
  file.ledger_accounts = {{"1000", "Kas", AccountType::Balance, std::nullopt, std::nullopt}};
  for (unsigned day : {2u, 9u, 17u}) {
    ParsedTransaction t = booking("INK", 1);
    t.date = Date{std::chrono::year(2024), std::chrono::month(1), std::chrono::day(day)};
    file.transactions.push_back(t);  // the lines keep their own effective date of 2 January
  }
  file.total_debit = file.total_credit = *Decimal::parse("3.00");
  auto summary = run(file);
  ASSERT_TRUE(summary) << summary.error().message();
  ASSERT_EQ(summary->transactions, 3);
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme'"), 6);
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM transaction_lines tl JOIN transactions t "
                              "ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
                              "WHERE tl.company_id = 'acme' AND tl.booking_date IS t.date"),
            6);
}

// The file is the source of its periods: a booking keeps the file's period also where its date
// falls in another by the company's calendar, and the summary says which. A booking whose file
// names no period takes the company's period of its date.
TEST_F(AuditFileImportTest, AFilesPeriodIsKeptAndOneNotOfItsDateIsReported) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO companies (id, name) VALUES ('acme', 'Acme');"
      "INSERT INTO settings (company_id, key, value) VALUES ('acme', 'fiscal_year_start_month', '4');"));
  ParsedAuditFile file;
  file.header.fiscalYear = 2024;  // April 2024 to March 2025
  file.company_name = "Acme";
  file.journals = {{"INK", "Inkoop", JournalType::Purchase}};
  file.ledger_accounts = {{"1000", "Kas", AccountType::Balance, std::nullopt, std::nullopt}};
  const Date january{std::chrono::year(2025), std::chrono::month(1), std::chrono::day(15)};
  const std::tuple<std::int64_t, std::uint8_t, bool> bookings[] = {
      {1, 10, false},  // January 2025 is period 10 of 2024
      {2, 1, false},   // the file's own period 1, kept and reported
      {3, 1, true},    // no period in the file: the reader's calendar month replaced
  };
  for (const auto& [nr, period, from_date] : bookings) {
    ParsedTransaction t = booking("INK", period);
    t.nr = nr;
    t.date = january;
    t.period_from_date = from_date;
    file.transactions.push_back(t);
  }
  file.total_debit = file.total_credit = *Decimal::parse("3.00");
  auto summary = run(file);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->period_mismatches, 1);
  ASSERT_EQ(summary->period_mismatch_bookings.size(), 1u);
  const PeriodMismatch& reported = summary->period_mismatch_bookings[0];
  EXPECT_EQ(reported.journal_id, "INK");
  EXPECT_EQ(reported.nr, 2);
  EXPECT_EQ(reported.date, "2025-01-15");
  EXPECT_EQ(reported.period_number, 1);
  EXPECT_EQ(reported.date_fiscal_year, 2024);
  EXPECT_EQ(reported.date_period, 10);
  auto periods = pool().fetch_all(
      "SELECT fiscal_year || '/' || period_number AS label FROM transactions WHERE company_id = 'acme' ORDER BY id");
  ASSERT_TRUE(periods);
  std::vector<std::string> labels;
  for (const auto& row : *periods) labels.push_back(row.lenient_text("label").value_or(""));
  EXPECT_EQ(labels, (std::vector<std::string>{"2024/10", "2024/1", "2024/10"}));
}

// Whatever the readers make of a file's line numbers, two lines of one booking with one number
// never reach the store, whose key would refuse them: the import names the line, writes nothing.
TEST_F(AuditFileImportTest, ALineNumberTwiceInABookingIsRefusedByName) {
  ParsedAuditFile file;
  file.header.fiscalYear = 2024;
  file.company_name = "Acme";
  file.ledger_accounts = {{"1000", "Kas", AccountType::Balance, std::nullopt, std::nullopt}};
  ParsedTransaction repeated = booking("INK", 3);
  repeated.nr = 7;
  repeated.lines.push_back(repeated.lines[0]);
  repeated.lines.push_back(repeated.lines[1]);
  repeated.lines[2].line_nr = 3;
  repeated.lines[3].line_nr = 1;
  file.transactions = {booking("INK", 3), repeated};
  file.total_debit = file.total_credit = *Decimal::parse("3.00");
  auto refused = run(file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            DomainError::import_error(
                "Journal 'INK', transaction 7, line 1: the line number repeats within the transaction"));
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM companies WHERE id = 'acme'"), 0);
}

}  // namespace
}  // namespace mendavor::xaf
