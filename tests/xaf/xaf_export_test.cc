// The export builder on stored books: what goes into the file, in which order, and that the file
// of a small year passes the schema and reads back as the books it came from.
#include "xaf/xaf_export.h"

#include <gtest/gtest.h>

#include "storage/sqlite_storage.h"
#include "support/books.h"
#include "support/migrated_database.h"
#include "support/xaf_schema.h"
#include "xaf/xaf32_reader.h"

namespace mendavor::xaf {
namespace {

using mendavor::testing::BookingOptions;
using mendavor::testing::Books;

class XafExportTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void journal(std::string_view id, std::string_view type, std::string_view company = "acme") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES (?1, ?2, ?3, ?4)",
                       {company, id, "Dagboek " + std::string(id), type}));
  }
  std::string exported(std::string_view company, std::int32_t year) {
    auto file = build_xaf_export(storage::SqliteStorage(pool_), company, year);
    EXPECT_TRUE(file) << file.error().message();
    return file ? *file : std::string();
  }
};

TEST_F(XafExportTest, ASmallYearPassesTheSchemaAndReadsBackAsTheBooks) {
  Books books(pool(), "acme");
  books.account("1000").account("8000", "ProfitLoss").relation("R1", "Klant");
  journal("MEMO", "Memorial");
  ASSERT_TRUE(storage::ensure_fiscal_periods(pool(), "acme", 2024));
  books.book(2024, {{"1000", "100", "Debit", "R1"}, {"1000", "0.50", "Debit"}, {"8000", "100.50", "Credit"}});
  ASSERT_TRUE(pool().execute("UPDATE transactions SET description = ?1 WHERE company_id = 'acme'", {"A&B <\"x\">'"}));

  std::string file = exported("acme", 2024);
  EXPECT_NE(file.find("<desc>A&amp;B &lt;&quot;x&quot;&gt;&apos;</desc>"), std::string::npos);
  EXPECT_EQ(testing::schema_errors(file), "");
  auto parsed = read_xaf32(file);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->company_name, "acme");
  EXPECT_EQ(parsed->header.curCode, "EUR");
  EXPECT_EQ(parsed->header.startDate, "2024-01-01");
  EXPECT_EQ(parsed->header.endDate, "2024-12-31");
  EXPECT_EQ(parsed->periods.size(), 12u);
  ASSERT_EQ(parsed->relations.size(), 1u);
  EXPECT_EQ(parsed->relations[0].name, "Klant");
  ASSERT_EQ(parsed->ledger_accounts.size(), 2u);
  EXPECT_EQ(parsed->ledger_accounts[1].account_type, AccountType::ProfitLoss);
  ASSERT_EQ(parsed->transactions.size(), 1u);
  const ParsedTransaction& t = parsed->transactions[0];
  EXPECT_EQ(t.nr, 1);
  EXPECT_EQ(t.journal_id, "MEMO");
  EXPECT_EQ(t.description, "A&B <\"x\">'");
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_EQ(t.lines[0].amount.to_string(), "100");
  EXPECT_EQ(t.lines[0].relation_id, "R1");
  EXPECT_EQ(t.lines[1].amount.to_string(), "0.50");
  EXPECT_EQ(t.lines[2].debit_credit, DebitCredit::Credit);
  EXPECT_EQ(parsed->total_debit.to_string(), "100.50");
  EXPECT_EQ(parsed->total_credit.to_string(), "100.50");
  EXPECT_EQ(parsed->lines_count, 3);
}

TEST_F(XafExportTest, HoldsThePostedBookingsOfTheYearNewestFirstPerJournal) {
  Books books(pool(), "acme");
  books.account("1000");
  journal("MEMO", "Memorial");
  journal("BANK", "Bank");
  journal("KAS", "Cash");                                               // only a booking of another year
  journal("VERK", "Sales");                                             // only an unposted booking
  books.book(2024, {{"1000", "1", "Debit"}, {"1000", "1", "Credit"}});  // 1
  books.book(2024, {{"1000", "2", "Debit"}}, {.journal = "BANK"});      // 2
  books.book(2024, {{"1000", "3", "Debit"}, {"1000", "3.5", "Credit"}, {"1000", "0.5", "Debit"}});  // 3
  books.book(2023, {{"1000", "4", "Debit"}}, {.journal = "KAS"});                                   // 4
  books.book(2024, {{"1000", "5", "Debit"}}, {.posted = false, .journal = "VERK"});                 // 5
  books.book(2024, {{"1000", "6", "Debit"}}, {.posted = false});                                    // 6

  std::string file = exported("acme", 2024);
  auto parsed = read_xaf32(file);
  ASSERT_TRUE(parsed) << parsed.error().message();
  std::vector<std::string> journals;
  for (const auto& j : parsed->journals) journals.push_back(j.id);
  EXPECT_EQ(journals, (std::vector<std::string>{"BANK", "MEMO"}));  // by id, the empty ones left out
  std::vector<std::int64_t> numbers;
  for (const auto& t : parsed->transactions) numbers.push_back(t.nr);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{2, 3, 1}));
  std::vector<std::string> amounts;
  for (const auto& line : parsed->transactions[1].lines) amounts.push_back(line.amount.to_string());
  EXPECT_EQ(amounts, (std::vector<std::string>{"3", "3.5", "0.5"}));
  EXPECT_EQ(parsed->lines_count, 6);
  EXPECT_EQ(parsed->total_debit.to_string(), "6.5");
}

TEST_F(XafExportTest, FallsBackForAnUnknownCompanyAndTakesTheCurrencySetting) {
  std::string unknown = exported("nobody", 2025);
  EXPECT_NE(unknown.find("<companyName>nobody</companyName>"), std::string::npos);
  EXPECT_NE(unknown.find("<curCode>EUR</curCode>"), std::string::npos);
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('named', 'Named BV')"));
  EXPECT_NE(exported("named", 2025).find("<companyName>Named BV</companyName>"), std::string::npos);
  set("default_currency", "USD");  // company default's setting serves every company without one
  EXPECT_NE(exported("nobody", 2025).find("<curCode>USD</curCode>"), std::string::npos);
}

TEST_F(XafExportTest, AYearOutsideTheCalendarIsRefusedAfterTheReads) {
  auto file = build_xaf_export(storage::SqliteStorage(pool_), "acme", 300000);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), DomainError::Kind::Validation);
  EXPECT_EQ(file.error().text(), "error.invalid_date|year=300000&month=1&day=1");
}

// More than 100,000 relations and more than 100,000 bookings of a journal are all in the file.
TEST_F(XafExportTest, ReadsEveryRelationAndEveryBooking) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  journal("MEMO", "Memorial");
  ASSERT_TRUE(
      pool().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) "
                     "INSERT INTO relations (company_id, id, name) SELECT 'acme', printf('R%06d', i), 'X' FROM n"));
  ASSERT_TRUE(pool().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "SELECT 'acme', i, 'MEMO', '', 1, 2024, '2024-01-01' FROM n"));
  std::string file = exported("acme", 2024);
  auto count = [&](std::string_view tag) {
    std::size_t n = 0;
    for (std::size_t at = file.find(tag); at != std::string::npos; at = file.find(tag, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<customerSupplier>"), 100001u);
  EXPECT_EQ(count("<transaction>"), 100001u);
  EXPECT_NE(file.find("<custSupID>R100001</custSupID>"), std::string::npos);
  EXPECT_NE(file.find("<nr>        1</nr>"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::xaf
