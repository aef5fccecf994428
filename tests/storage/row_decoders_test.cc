/*
 * Decodes rows fetched from an in-memory SQLite database and compares the resulting structs, or
 * the error texts and kinds. A case writes a SELECT with literal columns, `row` runs it through
 * the pool, and a `read_*_row` function turns the Row into a typed value or an error. No table is
 * read, so the column aliases are what ties a SELECT to its reader. The last two tests pass whole
 * row lists through `decode_rows`, first with a reader that can fail and then with readers that
 * cannot.
 */
#include "storage/row_decoders.h"

#include <gtest/gtest.h>

#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::storage {
namespace {

// Rows come from literal SELECTs, so each case shows exactly the stored values it decodes.
class RowDecoders : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use `pool_`
  // unchecked. The storage object ends with this function; the shared pointer keeps the pool alive
  // after it.
  void SetUp() override {
    auto storage = ledger::open_books("sqlite::memory:");
    ASSERT_TRUE(storage);
    pool_ = storage->pool_handle();
  }
  // The statement must succeed, because the result is dereferenced right after the check. The
  // error text is evaluated only when the check fails.
  Row row(std::string_view select) {
    auto r = pool_->fetch_one(select);
    EXPECT_TRUE(r) << r.error().message();
    return *r;
  }
  std::shared_ptr<Pool> pool_;
};

// The three placeholders take date, currency and exchange rate, in that order. They are filled
// with SQL text, so a caller passes quotes along: "'USD'" becomes a text value, while "NULL"
// becomes a database null.
constexpr std::string_view kTransaction =
    "SELECT 'default' AS company_id, 42 AS id, 'MEM' AS journal_id, 'd' AS description, 3 AS period_number, "
    "2024 AS fiscal_year, {} AS date, {} AS currency, {} AS exchange_rate, NULL AS reverses_id";

TEST_F(RowDecoders, TransactionCurrencyAndLenientRate) {
  struct Case {
    std::string_view currency_sql;
    std::optional<std::string> currency;
  };
  // The base currency EUR, an empty text and a null all decode to no currency. The comparison is
  // case-sensitive: 'eur' is not taken for EUR and comes through unchanged.
  const Case cases[] = {
      {"'EUR'", std::nullopt}, {"''", std::nullopt}, {"NULL", std::nullopt}, {"'eur'", "eur"}, {"'USD'", "USD"}};
  for (const auto& c : cases) {
    auto t = read_transaction_row(row(fmt::format(kTransaction, "'2024-03-05'", c.currency_sql, "'1.2500'")));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->currency, c.currency) << c.currency_sql;
    EXPECT_EQ(t->exchange_rate->to_string(), "1.2500");
  }
  // A rate that cannot be parsed leaves the field empty and the row still decodes, unlike a bad
  // date or amount, which fails the row.
  auto bad_rate = read_transaction_row(row(fmt::format(kTransaction, "'2024-03-05'", "'USD'", "'abc'")));
  ASSERT_TRUE(bad_rate);
  EXPECT_FALSE(bad_rate->exchange_rate);
}

TEST_F(RowDecoders, DataFaultsAreStorageErrorsWithFixedTexts) {
  struct Case {
    std::string_view select;
    std::string_view message;
  };
  // The first date is well formed but does not exist: February 2024 has 29 days. That row also
  // lacks currency, exchange_rate and reverses_id, so its text holds only while the date fault is
  // reported ahead of anything about those columns. The enum texts are matched with their case,
  // which is why 'debit' and 'open' are refused.
  const Case cases[] = {
      {"SELECT 'default' AS company_id, 1 AS id, 'MEM' AS journal_id, 'd' AS description, 1 AS period_number, "
       "2024 AS fiscal_year, '2024-02-30' AS date",
       "Storage error: Invalid date in DB: input is out of range"},
      {"SELECT 1 AS line_nr, '1000' AS account_id, NULL AS doc_ref, '2024-01-01' AS effective_date, '' AS "
       "description, '10,50' AS amount, 'Debit' AS debit_credit, NULL AS relation_id, NULL AS invoice_ref",
       "Storage error: Invalid amount in DB: Invalid decimal: unknown character"},
      {"SELECT 1 AS line_nr, '1000' AS account_id, NULL AS doc_ref, '2024-01-01' AS effective_date, '' AS "
       "description, '10.50' AS amount, 'debit' AS debit_credit, NULL AS relation_id, NULL AS invoice_ref",
       "Storage error: Invalid debit_credit: debit"},
      {"SELECT 'default' AS company_id, 'X' AS id, 'x' AS description, 'memorial' AS journal_type",
       "Storage error: Unknown journal type in DB: memorial"},
      {"SELECT 'default' AS company_id, '1000' AS id, 'x' AS description, 'Assets' AS account_type",
       "Storage error: Unknown account type in DB: Assets"},
      {"SELECT 'default' AS company_id, 'H' AS id, 'x' AS description, 'x' AS rate, NULL AS to_pay_account_id, "
       "NULL AS to_claim_account_id",
       "Storage error: Invalid rate: Invalid decimal: unknown character"},
      // The status is checked before the dates.
      {"SELECT 'default' AS company_id, 2024 AS fiscal_year, 1 AS period_number, 'p' AS description, "
       "'bad' AS start_date, 'bad' AS end_date, 'open' AS status",
       "Storage error: Invalid period status: open"},
      {"SELECT 'default' AS company_id, 2024 AS fiscal_year, 1 AS period_number, 'p' AS description, "
       "'2024-13-01' AS start_date, '2024-01-31' AS end_date, 'Open' AS status",
       "Storage error: Invalid date: input is out of range"},
  };
  for (const auto& c : cases) {
    Row r = row(c.select);
    std::string message;
    // The reader is picked by a column name that one kind of row has and the others lack; a row
    // with none of them counts as a transaction. A new case must not carry two of the probed
    // names, or the earlier branch takes it.
    if (r.find("journal_type"))
      message = read_journal_row(r).error().message();
    else if (r.find("account_type"))
      message = read_ledger_account_row(r).error().message();
    else if (r.find("rate"))
      message = read_vat_code_row(r).error().message();
    else if (r.find("status"))
      message = read_fiscal_period_row(r).error().message();
    else if (r.find("line_nr"))
      message = read_transaction_line_row(r).error().message();
    else
      message = read_transaction_row(r).error().message();
    EXPECT_EQ(message, c.message) << c.select;
  }
}

// The amount keeps its trailing zero, so "10.50" does not turn into "10.5". An unreadable
// base_amount is dropped without failing the line, whereas an unreadable amount is an error.
TEST_F(RowDecoders, LineKeepsTheStoredScale) {
  auto line = read_transaction_line_row(
      row("SELECT 2 AS line_nr, '1000' AS account_id, 'F1' AS doc_ref, '2024-01-01' AS effective_date, 'x' AS "
          "description, '10.50' AS amount, 'Credit' AS debit_credit, NULL AS relation_id, NULL AS invoice_ref, "
          "'not a number' AS base_amount"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->amount.to_string(), "10.50");
  EXPECT_EQ(line->debit_credit, DebitCredit::Credit);
  EXPECT_EQ(line->doc_ref, "F1");
  EXPECT_FALSE(line->base_amount);
}

TEST_F(RowDecoders, RelationPostalAddressHangsOnItsStreet) {
  constexpr std::string_view select =
      "SELECT 'default' AS company_id, 'R1' AS id, 'Acme' AS name, NULL AS contact, NULL AS telephone, NULL AS fax, "
      "NULL AS email, NULL AS website, NULL AS commerce_nr, 'NL' AS tax_registration_country, NULL AS tax_ident, "
      "'Main 1' AS street_address_street, 'Utrecht' AS street_address_city, '1234AB' AS "
      "street_address_postal_code, 'NL' AS street_address_country, {} AS postal_address_street, {} AS "
      "postal_address_city, NULL AS postal_address_postal_code, NULL AS postal_address_country";
  // A city without a street gives no postal address at all.
  auto without = read_relation_row(row(fmt::format(select, "NULL", "'Amsterdam'")));
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->postal_address);
  // With a street present the address exists, and its null parts become empty strings.
  auto with = read_relation_row(row(fmt::format(select, "'PO Box 1'", "NULL")));
  ASSERT_TRUE(with);
  EXPECT_EQ(with->postal_address, (Address{"PO Box 1", "", "", ""}));
  EXPECT_EQ(with->street_address.city, "Utrecht");
}

TEST_F(RowDecoders, AMissingColumnIsAQueryFaultNotADataError) {
  // The row lacks id and description. That is a mistake in the SELECT rather than in stored data,
  // hence the kind Internal.
  auto result = read_journal_row(row("SELECT 'Bank' AS journal_type, 'default' AS company_id"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DomainError::Kind::Internal);
}

// A strict reader: the list in row order, or the error of the first row that fails.
TEST_F(RowDecoders, DecodeRowsFailsWithTheFirstBadRow) {
  // This reader can fail in two ways: TRY passes on the error of a value that is no integer, and
  // numbers from 3 up give a validation error naming the row.
  auto tens = [](const Row& row) -> Result<std::int64_t> {
    const std::int64_t n = TRY(row.int64("n"));
    if (n >= 3) return fail(DomainError::validation(fmt::format("row {}", n)));
    return n * 10;
  };
  auto rows = [&](std::string_view values) {
    // SQLite names the columns of a VALUES list column1, column2 and so on, so the alias gives the
    // reader its "n".
    auto fetched = pool_->fetch_all(fmt::format("SELECT column1 AS n FROM (VALUES {})", values));
    EXPECT_TRUE(fetched) << fetched.error().message();
    return *fetched;
  };
  auto good = decode_rows(rows("(2), (1)"), tens);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (std::vector<std::int64_t>{20, 10}));
  // Row 1 decodes and row 4 fails. The 'x' and the 3 after it would fail too, but the error
  // reported is that of the earliest bad row.
  auto bad = decode_rows(rows("(1), (4), ('x'), (3)"), tens);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "row 4");
  // Here 'x' comes before 4, so the conversion error wins over the validation error.
  auto no_number = decode_rows(rows("(1), ('x'), (4)"), tens);
  ASSERT_FALSE(no_number);
  EXPECT_EQ(no_number.error().kind(), DomainError::Kind::Internal);
}

// A lenient reader gives the list itself; a column that is not text reads as empty.
TEST_F(RowDecoders, DecodeRowsWithALenientReaderGivesTheList) {
  auto rows = pool_->fetch_all(
      "SELECT column1 AS account_id, column2 AS debit_credit, column3 AS amount "
      "FROM (VALUES ('1000', 'Debit', '10.50'), (NULL, 7, NULL))");
  ASSERT_TRUE(rows);
  // With a reader that returns a plain value, `decode_rows` returns the vector itself, with no
  // Result to unwrap. The integer 7 in debit_credit reads as an empty string, not as "7", just
  // like the nulls.
  const std::vector<SideAmount> sides = decode_rows(*rows, read_side_amount_row);
  EXPECT_EQ(sides, (std::vector<SideAmount>{{"Debit", "10.50"}, {"", ""}}));
  const std::vector<AccountSideAmount> lines = decode_rows(*rows, read_account_side_amount_row);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].account_id, "1000");
  EXPECT_EQ(lines[0].side, "Debit");
  EXPECT_EQ(lines[0].amount, "10.50");
  EXPECT_EQ(lines[1].account_id, "");
  EXPECT_EQ(lines[1].side, "");
  EXPECT_EQ(lines[1].amount, "");
}

}  // namespace
}  // namespace mendavor::storage
