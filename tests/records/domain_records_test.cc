// The JSON forms of the core records of the books, read and written directly: exact output,
// reading back what was written, and the texts the readers accept or refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.h"
#include "records/domain_records.h"

namespace mendavor {
namespace {

// value() throws when the text is no decimal, so a mistyped constant stops the test instead of
// passing on as some other amount.
Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}
Date day(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// The T read from `text`, which holds one value: empty when it is refused.
template <class T>
std::expected<T, json::Error> read(std::string_view text) {
  // A fresh value for each read. When the text is refused, whatever was filled in by then is
  // dropped and the error alone is returned.
  T value{};
  json::Error error;
  if (!json::read_whole(text, value, error)) return std::unexpected(error);
  return value;
}

template <class T>
T read_back(const std::string& text) {
  auto read_value = read<T>(text);
  EXPECT_TRUE(read_value.has_value()) << (read_value ? "" : read_value.error().text());
  // After a refusal the caller gets a default T, so the test runs on, with the reader's message
  // already recorded.
  return read_value.value_or(T{});
}

// The two lines differ on purpose: the debit line leaves its optional fields empty and the credit
// line fills them, so one booking shows both forms. The amounts don't balance, which neither
// writing nor reading looks at.
Transaction sample_booking() {
  Transaction t;
  t.company_id = "default";
  t.id = 42;
  t.journal_id = "MEM";
  // The quotes have to be escaped in the JSON text.
  t.description = "Huur \"januari\"";
  t.period_number = 1;
  t.fiscal_year = 2024;
  t.date = day(2024, 1, 31);
  TransactionLine debit;
  debit.line_nr = 1;
  debit.account_id = "4000";
  debit.effective_date = day(2024, 1, 31);
  debit.description = "Huur";
  debit.amount = dec("100.00");
  debit.debit_credit = DebitCredit::Debit;
  // A copy, so the date and description are the same on both lines and the fields set below are
  // the ones that differ.
  TransactionLine credit = debit;
  credit.line_nr = 2;
  credit.account_id = "1100";
  credit.doc_ref = "F-1";
  credit.relation_id = "R1";
  credit.invoice_ref = "INV-7";
  // A negative amount below one that ends in a zero: the sign, the leading zero and the trailing
  // zero must all survive.
  credit.amount = dec("-0.50");
  credit.base_amount = dec("95.1000");
  credit.debit_credit = DebitCredit::Credit;
  t.lines = {debit, credit};
  return t;
}

TEST(DomainRecordsTest, TransactionIsWrittenInFieldOrder) {
  Transaction t = sample_booking();
  // Empty fields take two forms. doc_ref, relation_id and invoice_ref are written as null, while
  // an empty base_amount is left out, as are the booking's currency, exchange_rate and
  // reverses_id.
  EXPECT_EQ(
      json::write_to_string(t),
      R"({"company_id":"default","id":42,"journal_id":"MEM","description":"Huur \"januari\"","period_number":1,)"
      R"("fiscal_year":2024,"date":"2024-01-31","lines":[)"
      R"({"line_nr":1,"account_id":"4000","doc_ref":null,"effective_date":"2024-01-31","description":"Huur",)"
      R"("amount":"100.00","debit_credit":"Debit","relation_id":null,"invoice_ref":null},)"
      R"({"line_nr":2,"account_id":"1100","doc_ref":"F-1","effective_date":"2024-01-31","description":"Huur",)"
      R"("amount":"-0.50","debit_credit":"Credit","relation_id":"R1","invoice_ref":"INV-7","base_amount":"95.1000"}]})");
  // Set after the first comparison, which needed them empty. They follow the lines, so the text
  // searched for starts at the end of the list and runs to the end of the record.
  t.currency = "USD";
  t.exchange_rate = dec("1.0850");
  t.reverses_id = 7;
  std::string text = json::write_to_string(t);
  EXPECT_NE(text.find(R"(}],"currency":"USD","exchange_rate":"1.0850","reverses_id":7})"), std::string::npos) << text;
}

TEST(DomainRecordsTest, RecordsReadBackAsWrittenWithTheirScale) {
  Transaction t = sample_booking();
  t.currency = "USD";
  t.exchange_rate = dec("1.0850");
  Transaction back = read_back<Transaction>(json::write_to_string(t));
  EXPECT_EQ(back, t);
  // Amounts can be equal and still differ in their decimals, as 100 and 100.00 do, so the texts
  // are compared as well.
  EXPECT_EQ(back.lines[0].amount.to_string(), "100.00");
  EXPECT_EQ(back.lines[1].amount.to_string(), "-0.50");
  EXPECT_EQ(back.lines[1].base_amount->to_string(), "95.1000");
  EXPECT_EQ(back.exchange_rate->to_string(), "1.0850");

  Relation r;
  r.company_id = "c";
  r.id = "R1";
  r.name = "Bakker & Zn.";
  r.email = "info@example.org";
  r.tax_ident = "NL001";
  r.street_address = {"Dorpsstraat 1", "Utrecht", "3511 AA", "NL"};
  r.postal_address = Address{"Postbus 9", "Utrecht", "3500 AA", "NL"};
  // One account with a bank and one without, so that both a text and a null come back from the
  // same list.
  r.bank_accounts = {{"NL91ABNA0417164300", "ABNANL2A"}, {"NL02RABO0123456789", std::nullopt}};
  EXPECT_EQ(read_back<Relation>(json::write_to_string(r)), r);

  // The ledger account and the VAT code each have an empty and a filled optional field side by
  // side, so a value that came back in the wrong one would be noticed.
  LedgerAccount a{"c", "1000", "Kas", AccountType::Balance, std::nullopt, "BLimKas"};
  EXPECT_EQ(read_back<LedgerAccount>(json::write_to_string(a)), a);
  VatCode v{"c", "21", "BTW hoog", dec("21.0"), "1500", std::nullopt};
  EXPECT_EQ(read_back<VatCode>(json::write_to_string(v)), v);
  Journal j{"c", "BNK", "Bank", JournalType::Bank};
  EXPECT_EQ(read_back<Journal>(json::write_to_string(j)), j);
  FiscalPeriod p{"c", 2024, 12, "December", day(2024, 12, 1), day(2024, 12, 31), PeriodStatus::Closed};
  EXPECT_EQ(read_back<FiscalPeriod>(json::write_to_string(p)), p);
}

TEST(DomainRecordsTest, EmptyFieldsAreNullOrLeftOutAsEachRecordSays) {
  // Unlike the currency of a booking, both optional fields stay in the text as null.
  LedgerAccount a{"c", "1000", "Kas", AccountType::ProfitLoss, std::nullopt, std::nullopt};
  EXPECT_EQ(
      json::write_to_string(a),
      R"({"company_id":"c","id":"1000","description":"Kas","account_type":"ProfitLoss","category":null,"rgs_code":null})");
  // Three fields are set and the rest show their defaults. The country is "NL" in the tax
  // registration as well as in the street address, which is written as an object even when blank.
  // The optional postal address becomes null, and the bank accounts an empty list.
  Relation r;
  r.company_id = "c";
  r.id = "R";
  r.name = "N";
  EXPECT_EQ(json::write_to_string(r),
            R"({"company_id":"c","id":"R","name":"N","contact":null,"telephone":null,"fax":null,"email":null,)"
            R"("website":null,"commerce_nr":null,"tax_registration_country":"NL","tax_ident":null,)"
            R"("street_address":{"street":"","city":"","postal_code":"","country":"NL"},"postal_address":null,)"
            R"("bank_accounts":[]})");
  EXPECT_EQ(json::write_to_string(BankAccount{"NL1", std::nullopt}), R"({"account_nr":"NL1","bank_id":null})");
}

TEST(DomainRecordsTest, ReadingEdgeCases) {
  // Decimal text in plain notation; amounts keep what was sent.
  const std::pair<std::string, std::string> amounts[] = {{"12.50", "12.50"}, {"7", "7"}, {"-0.02", "-0.02"}};
  for (const auto& [sent, kept] : amounts) {
    // Accepts more than the writer produces: a date without leading zeros and with a trailing
    // blank, and the enum as an object with a null value instead of the plain "Debit". doc_ref and
    // base_amount are left out here and read as empty.
    auto line = read<TransactionLine>(
        R"({"line_nr":1,"account_id":"a","effective_date":"2024-1-5 ","description":"","amount":")" + sent +
        R"(","debit_credit":{"Debit":null}})");
    ASSERT_TRUE(line.has_value()) << sent << ": " << line.error().text();
    EXPECT_EQ(line->amount.to_string(), kept) << sent;
    EXPECT_EQ(line->effective_date, day(2024, 1, 5));
    EXPECT_FALSE(line->doc_ref);
    EXPECT_FALSE(line->base_amount);
  }
  // Any other notation is refused, so that a client cannot mean one amount by several texts.
  for (std::string_view sent : {"1.25e1", "1.5E3", "-2e-2", "1_000.5", ".5", "5.", "+5.00"}) {
    auto line = read<TransactionLine>(
        R"({"line_nr":1,"account_id":"a","effective_date":"2024-1-5","description":"","amount":")" + std::string(sent) +
        R"(","debit_credit":"Debit"})");
    ASSERT_FALSE(line.has_value()) << sent;
    // Looks for the decimal message in particular, so a refusal because of another field would not
    // pass for this one.
    EXPECT_NE(line.error().text().find("expected a Decimal type representing a fixed-point number"), std::string::npos)
        << sent << ": " << line.error().text();
  }
  // u8 bounds.
  for (int period : {0, 255}) {
    // A record may also come as an array of its values in field order, ending before the optional
    // fields at its tail. Periods 0 and 255 are taken as they are: the reader checks the range of
    // the type, not whether such a period exists.
    auto t = read<Transaction>(R"(["c",1,"J","d",)" + std::to_string(period) + R"(,2024,"2024-01-31",[]])");
    ASSERT_TRUE(t.has_value()) << t.error().text();
    EXPECT_EQ(t->period_number, period);
    EXPECT_FALSE(t->currency);
    EXPECT_FALSE(t->exchange_rate);
    EXPECT_FALSE(t->reverses_id);
  }
  // Four of the six values; the two optional ones at the end read as empty.
  auto a = read_back<LedgerAccount>(R"(["c","1000","Kas","Balance"])");
  EXPECT_FALSE(a.category);
  EXPECT_FALSE(a.rgs_code);
  // The two forms can be mixed: the record is an object and its street address an array, in the
  // order street, city, postal code, country. Optional fields such as contact may be left out of
  // the object too.
  auto r = read_back<Relation>(
      R"({"company_id":"c","id":"r","name":"n","tax_registration_country":"NL","street_address":["s","c","p","NL"],"postal_address":null,"bank_accounts":[]})");
  EXPECT_FALSE(r.postal_address);
}

TEST(DomainRecordsTest, EnumWireNames) {
  // The JSON name and to_string() are two separate paths to the same word, and a rename must
  // change both. The values are listed by hand, so a new one is not covered until it is added
  // here.
  for (AccountType v : {AccountType::Balance, AccountType::ProfitLoss}) EXPECT_EQ(json::enum_name(v), to_string(v));
  for (JournalType v : {JournalType::Opening, JournalType::Purchase, JournalType::Sales, JournalType::Bank,
                        JournalType::Cash, JournalType::Memorial}) {
    EXPECT_EQ(json::enum_name(v), to_string(v));
  }
  for (DebitCredit v : {DebitCredit::Debit, DebitCredit::Credit}) EXPECT_EQ(json::enum_name(v), to_string(v));
  for (PeriodStatus v : {PeriodStatus::Open, PeriodStatus::Closed}) EXPECT_EQ(json::enum_name(v), to_string(v));
}

TEST(DomainRecordsTest, PageOfAList) {
  // After the items come the total, the page and the page size. The total of 31 counts the whole
  // list and not the single item on this page.
  PaginatedResult<Journal> page{{{"c", "BNK", "Bank", JournalType::Bank}}, 31, 2, 1};
  EXPECT_EQ(
      json::write_to_string(page),
      R"({"items":[{"company_id":"c","id":"BNK","description":"Bank","journal_type":"Bank"}],"total":31,"page":2,"per_page":1})");
}

}  // namespace
}  // namespace mendavor
