// The export builder on stored books: what goes into the file, in which order, and that the file
// of a small year passes the schema and reads back as the books it came from.
#include "xaf/xaf_export.h"

#include <gtest/gtest.h>

#include "ledger/books.h"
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
    auto file = build_xaf_export(ledger::Books(pool_), company, year);
    EXPECT_TRUE(file) << file.error().message();
    return file ? *file : std::string();
  }
};

TEST_F(XafExportTest, ASmallYearPassesTheSchemaAndReadsBackAsTheBooks) {
  Books books(pool(), "acme");
  books.account("1000").account("8000", "ProfitLoss").relation("R1", "Klant");
  journal("MEMO", "Memorial");
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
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

// The header's first and last day are the fiscal year's own, with stored periods and without.
TEST_F(XafExportTest, TheHeaderCarriesTheFiscalYearsOwnFirstAndLastDay) {
  Books books(pool(), "acme");
  books.account("1000");
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'fiscal_year_start_month', '4')"));
  for (bool stored : {false, true}) {
    if (stored) ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
    auto parsed = read_xaf32(exported("acme", 2024));
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->header.startDate, "2024-04-01") << stored;
    EXPECT_EQ(parsed->header.endDate, "2025-03-31") << stored;
    EXPECT_EQ(parsed->periods.size(), stored ? 12u : 0u);
  }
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
  auto file = build_xaf_export(ledger::Books(pool_), "acme", 300000);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), DomainError::Kind::Validation);
  EXPECT_EQ(file.error().text(), "error.invalid_date|year=300000&month=1&day=1");
}

// A value the schema refuses, or a stored value that does not read, makes no file but a refusal
// that says where it is; each case spoils one thing of a small year that exports whole.
TEST_F(XafExportTest, RefusesEveryValueTheSchemaRefusesAndSaysWhere) {
  struct Case {
    std::string_view name;
    std::string_view spoil;  // a statement on the company ?1
    storage::Params extra;   // bound after the company
    std::string_view problem;
  };
  const std::string long_name(51, 'x');
  const std::string long_account(36, '7');
  const Case cases[] = {
      {"an amount of three decimals",
       "UPDATE transaction_lines SET amount = '1.005' WHERE company_id = ?1",
       {},
       "booking 1 line 1: amount 1.005 has more than 2 decimals"},
      {"an amount in exponent form",
       "UPDATE transaction_lines SET amount = '1e3' WHERE company_id = ?1",
       {},
       "booking 1 line 1: the stored amount '1e3' cannot be read"},
      {"an amount of 21 digits",
       "UPDATE transaction_lines SET amount = '123456789012345678901' WHERE company_id = ?1 AND line_nr = 1",
       {},
       "booking 1 line 1: amount 123456789012345678901 has more than 20 digits"},
      {"a booking of the year 0",
       "UPDATE transactions SET date = '0000-06-15' WHERE company_id = ?1",
       {},
       "booking 1: date 0000-06-15 lies outside the dates the audit file allows"},
      {"an effective date that is no date",
       "UPDATE transaction_lines SET effective_date = '2024-02-30' WHERE company_id = ?1 AND line_nr = 2",
       {},
       "booking 1 line 2: the stored effective date '2024-02-30' cannot be read"},
      {"period 1000",
       "UPDATE transactions SET period_number = 1000 WHERE company_id = ?1",
       {},
       "booking 1: period number 1000 is not one of 0 to 999"},
      {"a negative period",
       "UPDATE transactions SET period_number = -1 WHERE company_id = ?1",
       {},
       "booking 1: period number -1 is not one of 0 to 999"},
      {"a relation name of 51 characters",
       "UPDATE relations SET name = ?2 WHERE company_id = ?1",
       {long_name},
       "relation 'R1': name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is longer than the 50 characters"},
      {"a tax country that is no code",
       "UPDATE relations SET tax_registration_country = 'Nederland' WHERE company_id = ?1",
       {},
       "relation 'R1': tax registration country 'Nederland' is not an ISO 3166 country code"},
      {"a currency that is no code",
       "INSERT INTO settings (company_id, key, value) VALUES (?1, 'default_currency', 'EURO')",
       {},
       "header: currency 'EURO' is not an ISO 4217 currency code"},
      {"a VAT code whose account has no row",
       "INSERT INTO vat_codes (company_id, id, description, rate, to_claim_account_id) "
       "VALUES (?1, 'V21', 'Hoog', '21', '1600')",
       {},
       "VAT code 'V21': its to-claim account '1600' has no ledger row"},
      {"an account id of 36 characters",
       "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, 'Lang', 'Balance')",
       {long_account},
       "account '777777777777777777777777777777777777': id '777777777777777777777777777777777777' is longer than "
       "the 35 characters"},
      {"a line naming a relation that does not exist",
       "UPDATE transaction_lines SET relation_id = 'R9' WHERE company_id = ?1 AND line_nr = 2",
       {},
       "relation 'R9' does not exist: 1 line names it, the first booking 1 line 2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string company = fmt::format("c{}", ++n);
    Books books(pool(), company);
    books.account("1000").account("8000", "ProfitLoss").relation("R1", "Klant");
    journal("MEMO", "Memorial", company);
    books.book(2024, {{"1000", "10.00", "Debit", "R1"}, {"8000", "10.00", "Credit"}});
    ASSERT_FALSE(exported(company, 2024).empty());  // whole before it is spoilt

    storage::Params params{company};
    params.insert(params.end(), c.extra.begin(), c.extra.end());
    ASSERT_TRUE(pool().execute(c.spoil, params));
    auto file = build_xaf_export(ledger::Books(pool_), company, 2024);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind(), DomainError::Kind::Export);
    EXPECT_TRUE(file.error().text().starts_with("The audit file of 2024 is not written: ")) << file.error().text();
    EXPECT_NE(file.error().text().find(c.problem), std::string::npos) << file.error().text();
  }
}

TEST_F(XafExportTest, ARefusalListsTheFirstFiftyProblemsAndCountsThemAll) {
  Books books(pool(), "acme");
  books.account("1000");
  journal("MEMO", "Memorial");
  for (int i = 0; i < 60; ++i) books.book(2024, {{"1000", "0.001", "Debit"}, {"1000", "0.001", "Credit"}});
  auto file = build_xaf_export(ledger::Books(pool_), "acme", 2024);
  ASSERT_FALSE(file);
  const std::string& text = file.error().text();
  // Each of the 120 lines; their totals, 0.060, are 0.06 to the schema.
  EXPECT_TRUE(
      text.starts_with("The audit file of 2024 is not written: 120 problems in the books (the first 50 "
                       "follow): booking 60 line 1: amount 0.001 has more than 2 decimals; "))
      << text;
  std::size_t listed = 1;
  for (std::size_t at = text.find("; "); at != std::string::npos; at = text.find("; ", at + 1)) ++listed;
  EXPECT_EQ(listed, 50u);
}

TEST_F(XafExportTest, TheYearZeroHasNoDatesTheFileCanHold) {
  auto file = build_xaf_export(ledger::Books(pool_), "acme", 0);
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().text().find("header: start date 0000-01-01 lies outside the dates the audit file allows"),
            std::string::npos)
      << file.error().text();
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
