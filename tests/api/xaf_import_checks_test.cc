// The import keeps the books sound: a file whose bookings the booking road would refuse, or whose
// values the database would refuse, is answered 400 error.import naming the journal, transaction
// and line (or record) at fault, and nothing of it is written.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/decimal.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

struct Line {
  std::string nr;
  std::string account;
  std::string amount;
  std::string side;  // "D" or "C"
};

struct Booking {
  std::string nr;
  int period = 3;
  std::vector<Line> lines;
};

// The totals of the lines, side by side, as the file would state them.
std::pair<std::string, std::string> line_totals(const std::vector<Booking>& bookings) {
  Decimal debit;
  Decimal credit;
  for (const Booking& booking : bookings) {
    for (const Line& line : booking.lines) (line.side == "D" ? debit : credit) += *Decimal::parse(line.amount);
  }
  return {debit.to_string(), credit.to_string()};
}

struct FileParts {
  std::vector<Booking> bookings;
  std::string relations;                    // customerSupplier elements
  std::optional<std::string> total_debit;   // absent: the lines' total
  std::optional<std::string> total_credit;  // likewise
  std::string fiscal_year = "2024";
};

// An XAF 3.2 file with ledger accounts 1000 and 8000 and journal MEMO holding the bookings, each
// dated 2024-03-15.
std::string xaf_file(const FileParts& parts) {
  auto [debit, credit] = line_totals(parts.bookings);
  std::string journal;
  for (const Booking& booking : parts.bookings) {
    journal += fmt::format(
        "<transaction><nr>{}</nr><desc>B</desc><periodNumber>{}</periodNumber>"
        "<trDt>2024-03-15</trDt>",
        booking.nr, booking.period);
    for (const Line& line : booking.lines) {
      journal += fmt::format(
          "<trLine><nr>{}</nr><accID>{}</accID><docRef>d</docRef><effDate>2024-03-15</effDate>"
          "<amnt>{}</amnt><amntTp>{}</amntTp></trLine>",
          line.nr, line.account, line.amount, line.side);
    }
    journal += "</transaction>";
  }
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header>"
      "<fiscalYear>{}</fiscalYear><startDate>2024-01-01</startDate><endDate>2024-12-31</endDate><curCode>EUR</curCode>"
      "<dateCreated>2024-05-06</dateCreated></header><company><companyName>Checked</companyName>"
      "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>1</taxRegIdent><streetAddress/>"
      "<customersSuppliers>{}</customersSuppliers><generalLedger>"
      "<ledgerAccount><accID>1000</accID><accDesc>Kas</accDesc><accTp>B</accTp></ledgerAccount>"
      "<ledgerAccount><accID>8000</accID><accDesc>Omzet</accDesc><accTp>P</accTp></ledgerAccount></generalLedger>"
      "<vatCodes/><periods/><transactions><linesCount>0</linesCount><totalDebit>{}</totalDebit>"
      "<totalCredit>{}</totalCredit><journal><jrnID>MEMO</jrnID><desc>Memoriaal</desc><jrnTp>M</jrnTp>{}</journal>"
      "</transactions></company></auditfile>",
      parts.fiscal_year, parts.relations, parts.total_debit.value_or(debit), parts.total_credit.value_or(credit),
      journal);
}

const std::vector<Line> kBalanced = {{"1", "1000", "10.00", "D"}, {"2", "8000", "10.00", "C"}};

std::string relation(std::string_view id, std::vector<std::string_view> bank_accounts) {
  std::string out = fmt::format("<customerSupplier><custSupID>{}</custSupID><custSupName>N</custSupName>", id);
  for (std::string_view account : bank_accounts) {
    out += fmt::format("<bankAccount><bankAccNr>{}</bankAccNr></bankAccount>", account);
  }
  return out + "</customerSupplier>";
}

class XafImportChecksTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
  }
  http::Response import(std::string_view company, const std::string& file) {
    return call(
        "POST", fmt::format("/api/v1/xaf/import?company_id={}", company),
        {root_, {"content-type", "multipart/form-data; boundary=B"}},
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n" + file + "\r\n--B--\r\n");
  }
  // Every row of the company in the tables an import writes, and the companies, as one text.
  std::string rows_of(std::string_view company) {
    std::string out = fmt::format("companies={}", count("SELECT COUNT(*) FROM companies"));
    for (std::string_view table :
         {"transactions", "transaction_lines", "relations", "relation_bank_accounts", "ledger_accounts", "vat_codes",
          "journals", "fiscal_periods", "sequences", "groups"}) {
      out += fmt::format(" {}={}", table,
                         count(fmt::format("SELECT COUNT(*) FROM {} WHERE company_id = ?1", table), {company}));
    }
    return out;
  }
  std::pair<std::string, std::string> root_;
};

TEST_F(XafImportChecksTest, RefusedFilesAnswer400NamingTheFaultAndWriteNothing) {
  struct Case {
    std::string name;
    FileParts file;
    std::string error;
  };
  const std::vector<Booking> one_good = {{"1", 3, kBalanced}};
  const Case cases[] = {
      {"unbalanced",
       {{{"1", 3, kBalanced}, {"2", 3, {{"1", "1000", "10.00", "D"}, {"2", "8000", "7.00", "C"}}}}},
       "Journal 'MEMO', transaction 2: debit 10.00 does not equal credit 7.00"},
      {"one line",
       {{{"7", 3, {{"1", "1000", "0.00", "D"}}}}},
       "Journal 'MEMO', transaction 7: a booking needs at least two lines, it has 1"},
      {"no line", {{{"7", 3, {}}}}, "Journal 'MEMO', transaction 7: a booking needs at least two lines, it has 0"},
      {"unknown account",
       {{{"1", 3, {{"1", "1000", "5", "D"}, {"2", "9999", "5", "C"}}}}},
       "Journal 'MEMO', transaction 1, line 2: account '9999' is neither in the file nor in the company's ledger"},
      {"an unknown account late in the file",
       {{{"1", 3, kBalanced}, {"2", 3, kBalanced}, {"3", 4, {{"1", "1000", "5", "D"}, {"2", "4000", "5", "C"}}}}},
       "Journal 'MEMO', transaction 3, line 2: account '4000' is neither in the file nor in the company's ledger"},
      {"totalDebit",
       {one_good, "", "99.00"},
       "The file's totalDebit 99.00 does not equal its lines' debit total 10.00"},
      {"totalCredit",
       {one_good, "", std::nullopt, "0"},
       "The file's totalCredit 0 does not equal its lines' credit total 10.00"},
      {"a relation's bank account twice",
       {one_good, relation("R1", {"NL01", "NL02", "NL01"})},
       "Relation 'R1': bank account 'NL01' is listed twice"},
      {"a year the calendar cannot place",
       {one_good, "", std::nullopt, std::nullopt, "32767"},
       "Fiscal year 32767 is out of range"},
  };
  const std::string before = rows_of("n1");
  for (const Case& c : cases) {
    auto answer = import("n1", xaf_file(c.file));
    EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.body;
    EXPECT_EQ(error_key(answer), "error.import") << c.name;
    EXPECT_EQ(body_json(answer).find("error")->as_string(), c.error) << c.name;
    EXPECT_EQ(rows_of("n1"), before) << c.name;
  }
  // The same files put right import.
  auto fine = import("n1", xaf_file({{{"1", 3, kBalanced}}, relation("R1", {"NL01", "NL02"})}));
  EXPECT_EQ(fine.status, 200) << fine.body;
}

TEST_F(XafImportChecksTest, ABookingInAClosedPeriodOfTheCompanyIsRefused) {
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'default' "
                     "AND fiscal_year = 2024 AND period_number = 3"));
  const std::string before = rows_of("default");
  struct Case {
    std::string name;
    int period;
    std::string error;
  };
  const Case cases[] = {
      {"labelled with the closed period", 3,
       "Journal 'MEMO', transaction 1: Period 3 of year 2024 is closed - no mutations allowed"},
      // Dated 2024-03-15: its date falls in the closed period whatever its label says.
      {"dated in the closed period", 5,
       "Journal 'MEMO', transaction 1: Period 3 of year 2024 is closed - no mutations allowed"},
  };
  for (const Case& c : cases) {
    auto answer = import("default", xaf_file({{{"1", c.period, kBalanced}}}));
    EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.body;
    EXPECT_EQ(body_json(answer).find("error")->as_string(), c.error) << c.name;
    EXPECT_EQ(rows_of("default"), before) << c.name;
  }
}

// The overwrite of opening bookings removes the company's own only where their period is open; the
// file's opening booking is its period 0, dated in an open period.
TEST_F(XafImportChecksTest, AnOverwriteThatWouldRemoveABookingOfAClosedPeriodIsRefused) {
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('default', 'BEG', 'Beginbalans', 'Opening')"));
  mendavor::testing::Books books(pool(), "default");
  books.account("1000").account("8000", "ProfitLoss");
  books.book(2024, {{"1000", "1.00", "Debit"}, {"8000", "1.00", "Credit"}},
             {.period = 1, .journal = "BEG", .date = "2024-01-01"});
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'default' "
                     "AND fiscal_year = 2024 AND period_number = 1"));
  const std::string file = xaf_file({{{"1", 0, kBalanced}}});
  const std::string before = rows_of("default");
  auto refused = call("POST", "/api/v1/xaf/import?company_id=default&opening_balance_mode=overwrite",
                      {root_, {"content-type", "multipart/form-data; boundary=B"}},
                      "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n" + file + "\r\n--B--\r\n");
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(body_json(refused).find("error")->as_string(),
            "The company's opening booking 1 cannot be overwritten: Period 1 of year 2024 is closed - no mutations "
            "allowed");
  EXPECT_EQ(rows_of("default"), before);
  // Keeping the company's opening bookings skips the file's: nothing leaves the closed period.
  auto kept = import("default", file);
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(body_json(kept).find("opening_balance_rows_skipped")->as_i64(), 1);
}

// What no check foresees and the database refuses is still the file's fault: a 400 naming the
// record being written, nothing written. Triggers stand in for such refusals.
TEST_F(XafImportChecksTest, AValueTheDatabaseRefusesIsNamedAfterItsRecord) {
  struct Case {
    std::string name;
    std::string trigger;
    std::string error;
  };
  const Case cases[] = {
      {"relation",
       "CREATE TRIGGER refuse BEFORE INSERT ON relations WHEN NEW.id = 'R2' BEGIN SELECT RAISE(ABORT, 'no'); END",
       "Relation 'R2': cannot be stored: the database refuses one of its values"},
      {"booking line",
       "CREATE TRIGGER refuse BEFORE INSERT ON transaction_lines WHEN NEW.amount = '3.00' "
       "BEGIN SELECT RAISE(ABORT, 'no'); END",
       "Journal 'MEMO', transaction 2: cannot be stored: the database refuses one of its values"},
      {"a key the checks do not foresee", "CREATE UNIQUE INDEX refuse ON relations (company_id, name)",
       "Relation 'R2': cannot be stored: A record with the same name already exists"},
  };
  const FileParts file{{{"1", 3, kBalanced}, {"2", 3, {{"1", "1000", "3.00", "D"}, {"2", "8000", "3.00", "C"}}}},
                       relation("R1", {}) + relation("R2", {})};
  const std::string before = rows_of("n2");
  for (const Case& c : cases) {
    ASSERT_TRUE(pool().execute(c.trigger));
    auto answer = import("n2", xaf_file(file));
    EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.body;
    EXPECT_EQ(error_key(answer), "error.import") << c.name;
    EXPECT_EQ(body_json(answer).find("error")->as_string(), c.error) << c.name;
    EXPECT_EQ(rows_of("n2"), before) << c.name;
    ASSERT_TRUE(pool().execute(c.trigger.starts_with("CREATE TRIGGER") ? "DROP TRIGGER refuse" : "DROP INDEX refuse"));
  }
}

// A negative amount is the same money on the other side: it balances as written and is stored
// with the positive amount on the other side, as every other booking road stores amounts.
TEST_F(XafImportChecksTest, ANegativeAmountIsStoredOnTheOtherSide) {
  const std::vector<Line> negative = {{"1", "1000", "-4.50", "D"}, {"2", "8000", "-4.50", "C"}};
  auto answer = import("n3", xaf_file({{{"1", 3, negative}}}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'n3' AND "
                  "((account_id = '1000' AND debit_credit = 'Credit') OR (account_id = '8000' AND "
                  "debit_credit = 'Debit')) AND amount = '4.50'"),
            2);
}

}  // namespace
}  // namespace mendavor::api::testing
