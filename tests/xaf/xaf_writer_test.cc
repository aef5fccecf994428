// The XAF 3.2 writer: exact bytes of a small year, the text forms and escapes, the totals, the
// schema, and the reader giving the same records back.
#include "xaf/xaf_writer.h"

#include <gtest/gtest.h>

#include "support/xaf_schema.h"
#include "xaf/xaf32_reader.h"

namespace mendavor::xaf {
namespace {

Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

XafExportData empty_year() {
  XafExportData data;
  data.fiscal_year = 2024;
  data.start_date = ymd(2024, 1, 1);
  data.end_date = ymd(2024, 12, 31);
  data.currency = "EUR";
  data.date_created = ymd(2024, 5, 6);
  data.software_desc = "Mendavor";
  data.software_version = "0.94.0";
  data.company_ident = "acme";
  data.company_name = "Acme BV";
  data.tax_registration_country = "NL";
  data.country = "NL";
  return data;
}

XafExportLine line(std::int64_t nr, std::string_view amount, DebitCredit side) {
  XafExportLine l;
  l.line_nr = nr;
  l.account_id = "1000";
  l.description = "regel";
  l.amount = dec(amount);
  l.effective_date = ymd(2024, 1, 15);
  l.debit_credit = side;
  return l;
}

// One relation, account, VAT code, period and journal with a booking of two lines.
XafExportData small_year() {
  XafExportData data = empty_year();
  XafExportRelation relation;
  relation.id = "R1";
  relation.name = "Klant";
  relation.fax = "";
  relation.email = "info@klant.nl";
  relation.tax_registration_country = "NL";
  relation.street_address = {"Straat 1", "Utrecht", "1234 AB", "NL"};
  relation.bank_accounts = {{"NL91ABNA0417164300", std::nullopt}};
  data.relations.push_back(relation);
  data.ledger_accounts.push_back({"1000", "Kas", AccountType::Balance});
  data.vat_codes.push_back({"H21", "Hoog", "1000", std::nullopt});
  data.periods.push_back({1, "Periode 1", ymd(2024, 1, 1), ymd(2024, 1, 31)});
  XafExportTransaction booking{42, "Verkoop", ymd(2024, 1, 15), 1, {}};
  booking.lines.push_back(line(1, "100", DebitCredit::Debit));
  booking.lines.back().relation_id = "R1";
  booking.lines.push_back(line(2, "100.00", DebitCredit::Credit));
  booking.lines.back().invoice_ref = "F1";
  booking.lines.back().doc_ref = "D7";
  data.journals.push_back({"70", "Memoriaal", JournalType::Memorial, {booking}});
  return data;
}

std::string written(const XafExportData& data) {
  std::string out;
  auto result = write_xaf_audit_file(out, data);
  EXPECT_TRUE(result) << (result ? "" : result.error().message());
  return out;
}

constexpr std::string_view kSmallYear = R"(<?xml version="1.0" encoding="UTF-8"?>
<auditfile xmlns="http://www.auditfiles.nl/XAF/3.2">
  <header>
    <fiscalYear>2024</fiscalYear>
    <startDate>2024-01-01</startDate>
    <endDate>2024-12-31</endDate>
    <curCode>EUR</curCode>
    <dateCreated>2024-05-06</dateCreated>
    <softwareDesc>Mendavor</softwareDesc>
    <softwareVersion>0.94.0</softwareVersion>
  </header>
  <company>
    <companyIdent>acme</companyIdent>
    <companyName>Acme BV</companyName>
    <taxRegistrationCountry>NL</taxRegistrationCountry>
    <taxRegIdent></taxRegIdent>
    <streetAddress>
      <streetname></streetname>
      <city></city>
      <postalCode></postalCode>
      <country>NL</country>
    </streetAddress>
    <customersSuppliers>
      <customerSupplier>
        <custSupID>R1</custSupID>
        <custSupName>Klant</custSupName>
        <contact></contact>
        <telephone></telephone>
        <fax></fax>
        <eMail>info@klant.nl</eMail>
        <taxRegistrationCountry>NL</taxRegistrationCountry>
        <taxRegIdent></taxRegIdent>
        <streetAddress>
          <streetname>Straat 1</streetname>
          <city>Utrecht</city>
          <postalCode>1234 AB</postalCode>
          <country>NL</country>
        </streetAddress>
        <bankAccount>
          <bankAccNr>NL91ABNA0417164300</bankAccNr>
          <bankIdCd></bankIdCd>
        </bankAccount>
      </customerSupplier>
    </customersSuppliers>
    <generalLedger>
      <ledgerAccount>
        <accID>1000</accID>
        <accDesc>Kas</accDesc>
        <accTp>B</accTp>
      </ledgerAccount>
    </generalLedger>
    <vatCodes>
      <vatCode>
        <vatID>H21</vatID>
        <vatDesc>Hoog</vatDesc>
        <vatToPayAccID>1000</vatToPayAccID>
      </vatCode>
    </vatCodes>
    <periods>
      <period>
        <periodNumber>1</periodNumber>
        <periodDesc>Periode 1</periodDesc>
        <startDatePeriod>2024-01-01</startDatePeriod>
        <endDatePeriod>2024-01-31</endDatePeriod>
      </period>
    </periods>
    <transactions>
      <linesCount>2</linesCount>
      <totalDebit>100</totalDebit>
      <totalCredit>100.00</totalCredit>
      <journal>
        <jrnID>70</jrnID>
        <desc>Memoriaal</desc>
        <jrnTp>M</jrnTp>
        <transaction>
          <nr>       42</nr>
          <desc>Verkoop</desc>
          <periodNumber>1</periodNumber>
          <trDt>2024-01-15</trDt>
          <trLine>
            <nr>1</nr>
            <accID>1000</accID>
            <docRef></docRef>
            <effDate>2024-01-15</effDate>
            <desc>regel</desc>
            <amnt>100</amnt>
            <amntTp>D</amntTp>
            <custSupID>R1</custSupID>
          </trLine>
          <trLine>
            <nr>2</nr>
            <accID>1000</accID>
            <docRef>D7</docRef>
            <effDate>2024-01-15</effDate>
            <desc>regel</desc>
            <amnt>100.00</amnt>
            <amntTp>C</amntTp>
            <invRef>F1</invRef>
          </trLine>
        </transaction>
      </journal>
    </transactions>
  </company>
</auditfile>)";

TEST(XafWriter, WritesTheSmallYearByteForByte) {
  EXPECT_EQ(written(small_year()), kSmallYear);
}

TEST(XafWriter, TheSmallYearPassesTheSchemaAndReadsBackAsTheSameRecords) {
  std::string file = written(small_year());
  EXPECT_EQ(testing::schema_errors(file), "");
  auto parsed = read_xaf32(file);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->header.fiscalYear, 2024);
  EXPECT_EQ(parsed->header.startDate, "2024-01-01");
  EXPECT_EQ(parsed->header.softwareVersion, "0.94.0");
  EXPECT_EQ(parsed->company_ident, "acme");
  EXPECT_EQ(parsed->company_name, "Acme BV");
  ASSERT_EQ(parsed->relations.size(), 1u);
  const ParsedRelation& r = parsed->relations[0];
  EXPECT_EQ(r.id, "R1");
  EXPECT_EQ(r.name, "Klant");
  // Empty elements read back as absent: the parse result keeps no empty optional text.
  EXPECT_EQ(r.contact, std::nullopt);
  EXPECT_EQ(r.fax, std::nullopt);
  EXPECT_EQ(r.email, "info@klant.nl");
  EXPECT_EQ(r.street_address, (Address{"Straat 1", "Utrecht", "1234 AB", "NL"}));
  EXPECT_EQ(r.postal_address, std::nullopt);
  EXPECT_EQ(r.bank_accounts, (std::vector<BankAccount>{{"NL91ABNA0417164300", std::nullopt}}));
  EXPECT_EQ(parsed->ledger_accounts,
            (std::vector<ParsedLedgerAccount>{{"1000", "Kas", AccountType::Balance, std::nullopt, std::nullopt}}));
  EXPECT_EQ(parsed->vat_codes, (std::vector<ParsedVatCode>{{"H21", "Hoog", "1000", std::nullopt}}));
  EXPECT_EQ(parsed->periods, (std::vector<ParsedPeriod>{{1, "Periode 1", ymd(2024, 1, 1), ymd(2024, 1, 31)}}));
  EXPECT_EQ(parsed->journals, (std::vector<ParsedJournal>{{"70", "Memoriaal", JournalType::Memorial}}));
  ASSERT_EQ(parsed->transactions.size(), 1u);
  const ParsedTransaction& t = parsed->transactions[0];
  EXPECT_EQ(t.nr, 42);
  EXPECT_EQ(t.journal_id, "70");
  EXPECT_EQ(t.description, "Verkoop");
  EXPECT_EQ(t.date, ymd(2024, 1, 15));
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[0].amount.to_string(), "100");
  EXPECT_EQ(t.lines[0].relation_id, "R1");
  EXPECT_EQ(t.lines[1].amount.to_string(), "100.00");
  EXPECT_EQ(t.lines[1].debit_credit, DebitCredit::Credit);
  EXPECT_EQ(t.lines[1].doc_ref, "D7");
  EXPECT_EQ(t.lines[1].invoice_ref, "F1");
  EXPECT_EQ(parsed->lines_count, 2);
  EXPECT_EQ(parsed->total_debit.to_string(), "100");
  EXPECT_EQ(parsed->total_credit.to_string(), "100.00");
}

// Known differences with the schema, kept on purpose: the totals and amounts keep every fraction
// digit they carry (the schema allows two), and a year without accounts has an empty
// generalLedger (the schema wants at least one ledgerAccount).
TEST(XafWriter, KeepsItsBytesWhereTheSchemaDisagrees) {
  XafExportData data = small_year();
  data.journals[0].transactions[0].lines[0].amount = dec("100.125");
  std::string file = written(data);
  EXPECT_NE(file.find("<totalDebit>100.125</totalDebit>"), std::string::npos);
  EXPECT_NE(testing::schema_errors(file), "");

  std::string empty = written(empty_year());
  EXPECT_NE(empty.find("\n    <generalLedger>\n    </generalLedger>"), std::string::npos);
  EXPECT_NE(testing::schema_errors(empty), "");
}

TEST(XafWriter, AnEmptyYearHasEmptyContainersAndZeroTotals) {
  std::string file = written(empty_year());
  for (std::string_view name : {"customersSuppliers", "generalLedger", "vatCodes", "periods"}) {
    EXPECT_NE(file.find(fmt::format("\n    <{0}>\n    </{0}>", name)), std::string::npos) << name;
  }
  EXPECT_NE(file.find("\n    <transactions>\n      <linesCount>0</linesCount>\n      <totalDebit>0</totalDebit>\n"
                      "      <totalCredit>0</totalCredit>\n    </transactions>\n  </company>\n</auditfile>"),
            std::string::npos)
      << file;
  EXPECT_TRUE(file.ends_with("</auditfile>"));
  EXPECT_TRUE(file.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile "));
}

TEST(XafWriter, TextFormsOfNumbersAndDates) {
  struct Case {
    std::int64_t nr;
    std::string_view padded;
  };
  for (const Case& c : {Case{1, "        1"}, Case{123, "      123"}, Case{-42, "      -42"},
                        Case{123456789, "123456789"}, Case{1234567890, "1234567890"}}) {
    XafExportData data = empty_year();
    data.journals.push_back({"70", "M", JournalType::Memorial, {{c.nr, "", ymd(2024, 1, 1), 0, {}}}});
    EXPECT_NE(written(data).find(fmt::format("<nr>{}</nr>", c.padded)), std::string::npos) << c.nr;
  }
  XafExportData data = empty_year();
  data.fiscal_year = -5;
  data.start_date = ymd(-5, 1, 1);
  data.end_date = ymd(12345, 12, 31);
  std::string file = written(data);
  EXPECT_NE(file.find("<fiscalYear>-5</fiscalYear>"), std::string::npos);
  EXPECT_NE(file.find("<startDate>-0005-01-01</startDate>"), std::string::npos);
  EXPECT_NE(file.find("<endDate>+12345-12-31</endDate>"), std::string::npos);
}

TEST(XafWriter, TotalsKeepTheLargestScaleAndTheSignAsBooked) {
  XafExportData data = empty_year();
  XafExportTransaction booking{1, "", ymd(2024, 1, 1), 1, {}};
  booking.lines = {line(1, "100", DebitCredit::Debit), line(2, "0.50", DebitCredit::Debit),
                   line(3, "-10.00", DebitCredit::Credit), line(4, "110.5", DebitCredit::Credit)};
  data.journals.push_back({"C", "Kas", JournalType::Cash, {booking}});
  std::string file = written(data);
  EXPECT_NE(file.find("<linesCount>4</linesCount>"), std::string::npos);
  EXPECT_NE(file.find("<totalDebit>100.50</totalDebit>"), std::string::npos);
  EXPECT_NE(file.find("<totalCredit>100.50</totalCredit>"), std::string::npos);
  EXPECT_NE(file.find("<amnt>-10.00</amnt>\n            <amntTp>C</amntTp>"), std::string::npos);
  EXPECT_NE(file.find("<amnt>0.50</amnt>"), std::string::npos);
  EXPECT_NE(file.find("<jrnTp>C</jrnTp>"), std::string::npos);
}

TEST(XafWriter, EscapesTheFiveCharactersAndReplacesWhatXmlForbids) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"A&B <\"x\">'", "A&amp;B &lt;&quot;x&quot;&gt;&apos;"},
      {"tab\there\nline\r", "tab\there\nline\r"},
      {"bell\x07"
       "end",
       "bell\xEF\xBF\xBD"
       "end"},
      {std::string_view("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"non\xEF\xBF\xBF"
       "char",
       "non\xEF\xBF\xBD"
       "char"},
  };
  for (const Case& c : cases) {
    XafExportData data = empty_year();
    data.company_name = std::string(c.text);
    std::string file = written(data);
    EXPECT_NE(file.find(fmt::format("<companyName>{}</companyName>", c.written)), std::string::npos) << c.text;
    // Whatever a text holds, the file reads.
    auto parsed = read_xaf32(file);
    EXPECT_TRUE(parsed) << c.text << ": " << (parsed ? "" : parsed.error().message());
  }
}

TEST(XafWriter, OptionalElementsAreLeftOutOnlyWhenAbsent) {
  XafExportData data = empty_year();
  XafExportRelation bare;
  bare.id = "R2";
  bare.name = "Kaal";
  bare.tax_registration_country = "NL";
  XafExportRelation full = bare;
  full.contact = "Piet";
  full.postal_address = Address{"Postbus 1", "Zeist", "3700 AA", "NL"};
  full.bank_accounts = {{"NL1", "ABNANL2A"}, {"NL2", std::nullopt}};
  data.relations = {bare, full};
  std::string file = written(data);
  auto bare_block = file.substr(file.find("<custSupID>R2</custSupID>"));
  bare_block = bare_block.substr(0, bare_block.find("</customerSupplier>"));
  for (std::string_view absent :
       {"<fax>", "<eMail>", "<website>", "<commerceNr>", "<postalAddress>", "<bankAccount>"}) {
    EXPECT_EQ(bare_block.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(bare_block.find("<contact></contact>\n        <telephone></telephone>"), std::string::npos);
  EXPECT_NE(file.find("<contact>Piet</contact>"), std::string::npos);
  EXPECT_NE(file.find("<postalAddress>\n          <streetname>Postbus 1</streetname>"), std::string::npos);
  EXPECT_NE(file.find("<bankAccNr>NL1</bankAccNr>\n          <bankIdCd>ABNANL2A</bankIdCd>"), std::string::npos);
  EXPECT_NE(file.find("<bankAccNr>NL2</bankAccNr>\n          <bankIdCd></bankIdCd>"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::xaf
