// The JSON forms of the shared records: exact output, and reading back what was written.
#include <gtest/gtest.h>

#include <string>

#include "api/records/shared_enums.h"
#include "api/records/shared_records.h"
#include "api/request_readers.h"
#include "coa/chart_template.h"
#include "json/record.h"
#include "records/domain_records.h"

namespace mendavor {
namespace {

using coa::I18nString;

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}
Date day(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

template <class T>
T read_back(const std::string& text) {
  auto read = api::read_json_record<T>("application/json", text);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().body);
  return read.value_or(T{});
}

Transaction sample_booking() {
  Transaction t;
  t.company_id = "default";
  t.id = 42;
  t.journal_id = "MEM";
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
  TransactionLine credit = debit;
  credit.line_nr = 2;
  credit.account_id = "1100";
  credit.doc_ref = "F-1";
  credit.relation_id = "R1";
  credit.invoice_ref = "INV-7";
  credit.amount = dec("-0.50");
  credit.base_amount = dec("95.1000");
  credit.debit_credit = DebitCredit::Credit;
  t.lines = {debit, credit};
  return t;
}

TEST(SharedRecordsTest, TransactionIsWrittenInFieldOrder) {
  Transaction t = sample_booking();
  EXPECT_EQ(
      json::write_to_string(t),
      R"({"company_id":"default","id":42,"journal_id":"MEM","description":"Huur \"januari\"","period_number":1,)"
      R"("fiscal_year":2024,"date":"2024-01-31","lines":[)"
      R"({"line_nr":1,"account_id":"4000","doc_ref":null,"effective_date":"2024-01-31","description":"Huur",)"
      R"("amount":"100.00","debit_credit":"Debit","relation_id":null,"invoice_ref":null},)"
      R"({"line_nr":2,"account_id":"1100","doc_ref":"F-1","effective_date":"2024-01-31","description":"Huur",)"
      R"("amount":"-0.50","debit_credit":"Credit","relation_id":"R1","invoice_ref":"INV-7","base_amount":"95.1000"}]})");
  t.currency = "USD";
  t.exchange_rate = dec("1.0850");
  t.reverses_id = 7;
  std::string text = json::write_to_string(t);
  EXPECT_NE(text.find(R"(}],"currency":"USD","exchange_rate":"1.0850","reverses_id":7})"), std::string::npos) << text;
}

TEST(SharedRecordsTest, RecordsReadBackAsWrittenWithTheirScale) {
  Transaction t = sample_booking();
  t.currency = "USD";
  t.exchange_rate = dec("1.0850");
  Transaction back = read_back<Transaction>(json::write_to_string(t));
  EXPECT_EQ(back, t);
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
  r.bank_accounts = {{"NL91ABNA0417164300", "ABNANL2A"}, {"NL02RABO0123456789", std::nullopt}};
  EXPECT_EQ(read_back<Relation>(json::write_to_string(r)), r);

  VatRatePeriod rate{std::nullopt, "c", "21", dec("21.00"), day(2024, 1, 1), std::nullopt, "Hoog"};
  EXPECT_EQ(read_back<VatRatePeriod>(json::write_to_string(rate)), rate);

  SuggestedBooking s{
      "2024-02-29", "Webshop", {{"8000", dec("0"), dec("121.00"), "Omzet", std::nullopt, "T-1"}}, {"no vat"}};
  EXPECT_EQ(read_back<SuggestedBooking>(json::write_to_string(s)), s);
  auto stored = api::read_stored_json_record<SuggestedBooking>(json::write_to_string(s));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, s);

  LedgerAccount a{"c", "1000", "Kas", AccountType::Balance, std::nullopt, "BLimKas"};
  EXPECT_EQ(read_back<LedgerAccount>(json::write_to_string(a)), a);
  VatCode v{"c", "21", "BTW hoog", dec("21.0"), "1500", std::nullopt};
  EXPECT_EQ(read_back<VatCode>(json::write_to_string(v)), v);
  Journal j{"c", "BNK", "Bank", JournalType::Bank};
  EXPECT_EQ(read_back<Journal>(json::write_to_string(j)), j);
  FiscalPeriod p{"c", 2024, 12, "December", day(2024, 12, 1), day(2024, 12, 31), PeriodStatus::Closed};
  EXPECT_EQ(read_back<FiscalPeriod>(json::write_to_string(p)), p);
  I18nString i{"Kas", "Cash", std::nullopt, std::nullopt};
  EXPECT_EQ(read_back<I18nString>(json::write_to_string(i)), i);
}

TEST(SharedRecordsTest, EmptyFieldsAreNullOrLeftOutAsEachRecordSays) {
  LedgerAccount a{"c", "1000", "Kas", AccountType::ProfitLoss, std::nullopt, std::nullopt};
  EXPECT_EQ(
      json::write_to_string(a),
      R"({"company_id":"c","id":"1000","description":"Kas","account_type":"ProfitLoss","category":null,"rgs_code":null})");
  Relation r;
  r.company_id = "c";
  r.id = "R";
  r.name = "N";
  EXPECT_EQ(json::write_to_string(r),
            R"({"company_id":"c","id":"R","name":"N","contact":null,"telephone":null,"fax":null,"email":null,)"
            R"("website":null,"commerce_nr":null,"tax_registration_country":"NL","tax_ident":null,)"
            R"("street_address":{"street":"","city":"","postal_code":"","country":"NL"},"postal_address":null,)"
            R"("bank_accounts":[]})");
  SuggestedLine line{"8000", dec("1.00"), dec("0"), "d", std::nullopt, std::nullopt};
  EXPECT_EQ(json::write_to_string(line), R"({"account_id":"8000","debit":"1.00","credit":"0","description":"d"})");
  EXPECT_EQ(json::write_to_string(I18nString{"Kas", std::nullopt, "Kasse", std::nullopt}),
            R"({"nl":"Kas","de":"Kasse"})");
  EXPECT_EQ(
      json::write_to_string(VatRatePeriod{7, "c", "21", dec("9"), day(2019, 1, 1), day(2023, 12, 31), std::nullopt}),
      R"({"id":7,"company_id":"c","vat_code_id":"21","rate":"9","valid_from":"2019-01-01","valid_to":"2023-12-31","description":null})");
  EXPECT_EQ(json::write_to_string(BankAccount{"NL1", std::nullopt}), R"({"account_nr":"NL1","bank_id":null})");
}

TEST(SharedRecordsTest, ReadingEdgeCases) {
  // Decimal text in plain notation; amounts keep what was sent.
  const std::pair<std::string, std::string> amounts[] = {{"12.50", "12.50"}, {"7", "7"}, {"-0.02", "-0.02"}};
  for (const auto& [sent, kept] : amounts) {
    auto line = api::read_json_record<TransactionLine>(
        "application/json",
        R"({"line_nr":1,"account_id":"a","effective_date":"2024-1-5 ","description":"","amount":")" + sent +
            R"(","debit_credit":{"Debit":null}})");
    ASSERT_TRUE(line.has_value()) << sent << ": " << line.error().body;
    EXPECT_EQ(line->amount.to_string(), kept) << sent;
    EXPECT_EQ(line->effective_date, day(2024, 1, 5));
    EXPECT_FALSE(line->doc_ref);
    EXPECT_FALSE(line->base_amount);
  }
  // Any other notation is refused, so that a client cannot mean one amount by several texts.
  for (std::string_view sent : {"1.25e1", "1.5E3", "-2e-2", "1_000.5", ".5", "5.", "+5.00"}) {
    auto line = api::read_json_record<TransactionLine>(
        "application/json", R"({"line_nr":1,"account_id":"a","effective_date":"2024-1-5","description":"","amount":")" +
                                std::string(sent) + R"(","debit_credit":"Debit"})");
    ASSERT_FALSE(line.has_value()) << sent;
    EXPECT_NE(line.error().body.find("expected a Decimal type representing a fixed-point number"), std::string::npos)
        << sent << ": " << line.error().body;
  }
  // u8 bounds.
  for (int period : {0, 255}) {
    auto t = api::read_json_record<Transaction>(
        "application/json", R"(["c",1,"J","d",)" + std::to_string(period) + R"(,2024,"2024-01-31",[]])");
    ASSERT_TRUE(t.has_value()) << t.error().body;
    EXPECT_EQ(t->period_number, period);
    EXPECT_FALSE(t->currency);
    EXPECT_FALSE(t->exchange_rate);
    EXPECT_FALSE(t->reverses_id);
  }
  auto a = read_back<LedgerAccount>(R"(["c","1000","Kas","Balance"])");
  EXPECT_FALSE(a.category);
  EXPECT_FALSE(a.rgs_code);
  auto r = read_back<Relation>(
      R"({"company_id":"c","id":"r","name":"n","tax_registration_country":"NL","street_address":["s","c","p","NL"],"postal_address":null,"bank_accounts":[]})");
  EXPECT_FALSE(r.postal_address);
  auto rate =
      read_back<VatRatePeriod>(R"({"company_id":"c","vat_code_id":"21","rate":"21","valid_from":"2024-01-01"})");
  EXPECT_FALSE(rate.id);
  EXPECT_FALSE(rate.valid_to);
}

TEST(SharedRecordsTest, EnumWireNames) {
  for (AccountType v : {AccountType::Balance, AccountType::ProfitLoss}) EXPECT_EQ(json::enum_name(v), to_string(v));
  for (JournalType v : {JournalType::Opening, JournalType::Purchase, JournalType::Sales, JournalType::Bank,
                        JournalType::Cash, JournalType::Memorial}) {
    EXPECT_EQ(json::enum_name(v), to_string(v));
  }
  for (DebitCredit v : {DebitCredit::Debit, DebitCredit::Credit}) EXPECT_EQ(json::enum_name(v), to_string(v));
  for (PeriodStatus v : {PeriodStatus::Open, PeriodStatus::Closed}) EXPECT_EQ(json::enum_name(v), to_string(v));
  EXPECT_EQ(json::write_to_string(std::vector<Severity>{Severity::Info, Severity::Warning, Severity::Critical}),
            R"(["info","warning","critical"])");
  EXPECT_EQ(json::write_to_string(std::vector<CatalogStatus>{CatalogStatus::Available, CatalogStatus::ComingSoon}),
            R"(["available","coming_soon"])");
  EXPECT_EQ(
      json::write_to_string(std::vector<SourceFormat>{SourceFormat::Camt053, SourceFormat::Mt940, SourceFormat::Csv}),
      R"(["Camt053","Mt940","Csv"])");
  EXPECT_EQ(json::write_to_string(CreditDebit::Credit), R"("Credit")");
}

TEST(SharedRecordsTest, PageOfAList) {
  PaginatedResult<Journal> page{{{"c", "BNK", "Bank", JournalType::Bank}}, 31, 2, 1};
  EXPECT_EQ(
      json::write_to_string(page),
      R"({"items":[{"company_id":"c","id":"BNK","description":"Bank","journal_type":"Bank"}],"total":31,"page":2,"per_page":1})");
}

}  // namespace
}  // namespace mendavor
