// The CLAIR reader and the reading entry on small files written by hand from the CLAIR element
// names: the encoding rule, the records, the conversion (journal kinds, debit or credit, derived
// periods) and one fixture per message.
#include "xaf/clair_reader.h"

#include <gtest/gtest.h>

#include "xaf/audit_file_reader.h"

namespace mendavor::xaf {
namespace {

// The parts of a small CLAIR file; a case replaces the ones it is about.
struct Clair {
  std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::string header_fields =
      "<auditfileVersion>CLAIR2.00.00</auditfileVersion><companyID>acme</companyID>"
      "<taxRegistrationNr>NL001B01</taxRegistrationNr><companyName> Acme BV </companyName>"
      "<fiscalYear>2024</fiscalYear><startDate>2024-01-01</startDate><endDate>2024-12-31</endDate>"
      "<currencyCode>EUR</currencyCode><dateCreated>2024-05-06</dateCreated><productID>Boekhoud</productID>"
      "<productVersion>7</productVersion>";
  std::string ledger =
      "<generalLedger><ledgerAccount><accountID>1000</accountID><accountDesc>Kas</accountDesc>"
      "<accountType>Balans</accountType></ledgerAccount><ledgerAccount><accountID>8000</accountID>"
      "<accountDesc>Omzet</accountDesc><accountType>Winst &amp; Verlies</accountType></ledgerAccount>"
      "</generalLedger>";
  std::string relations =
      "<customersSuppliers><customerSupplier><custSupID>R1</custSupID><companyName>Klant</companyName>"
      "<taxRegistrationNr>NL002</taxRegistrationNr><streetAddress><city>Utrecht</city></streetAddress>"
      "</customerSupplier></customersSuppliers>";
  std::string totals = "<numberEntries>2</numberEntries><totalDebit>25.5</totalDebit><totalCredit>25.5</totalCredit>";
  std::string journal_head = "<journalID>70</journalID><description>Memoriaal</description><type>Memoriaal</type>";
  std::string booking_head =
      "<transactionID>1</transactionID><description>Boeking</description><period>3</period>"
      "<transactionDate>2024-03-15</transactionDate>";
  std::string line1 =
      "<line><recordID>1</recordID><accountID>1000</accountID><effectiveDate>2024-03-15</effectiveDate>"
      "<debitAmount>25.5</debitAmount><creditAmount>0</creditAmount></line>";
  std::string line2 =
      "<line><recordID>2</recordID><accountID>8000</accountID><debitAmount>0</debitAmount>"
      "<creditAmount>25.5</creditAmount><custSupID>R1</custSupID></line>";
  std::string journals;  // replaces the one journal when set

  std::string text() const {
    std::string journal = journals.empty() ? "<journal>" + journal_head + "<transaction>" + booking_head + line1 +
                                                 line2 + "</transaction></journal>"
                                           : journals;
    return declaration + "<auditfile><header>" + header_fields + "</header>" + ledger + relations + "<transactions>" +
           totals + journal + "</transactions></auditfile>";
  }
};

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string error_of(const std::string& text) {
  auto parsed = read_clair(text);
  if (parsed) return "(read)";
  EXPECT_EQ(parsed.error().kind(), DomainError::Kind::Import);
  return parsed.error().text();
}

ParsedAuditFile read_ok(const std::string& text) {
  auto parsed = read_clair(text);
  EXPECT_TRUE(parsed) << parsed.error().text();
  return parsed ? *parsed : ParsedAuditFile{};
}

Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

TEST(ClairReader, ReadsAWholeFile) {
  auto file = read_ok(Clair{}.text());
  EXPECT_EQ(file.header, (XafHeader{2024, "2024-01-01", "2024-12-31", "EUR", "2024-05-06", "Boekhoud", "7"}));
  EXPECT_EQ(file.company_ident, "acme");
  EXPECT_EQ(file.company_name, "Acme BV");
  EXPECT_EQ(file.tax_registration_country, "NL");
  EXPECT_EQ(file.tax_reg_ident, "NL001B01");
  ASSERT_EQ(file.ledger_accounts.size(), 2u);
  EXPECT_EQ(file.ledger_accounts[0], (ParsedLedgerAccount{"1000", "Kas", AccountType::Balance, {}, {}}));
  EXPECT_EQ(file.ledger_accounts[1],
            (ParsedLedgerAccount{"8000", "Omzet", AccountType::ProfitLoss, "Winst & Verlies", {}}));
  ASSERT_EQ(file.relations.size(), 1u);
  EXPECT_EQ(file.relations[0].tax_registration_country, "NL");
  EXPECT_EQ(file.relations[0].street_address, (Address{"", "Utrecht", "", "NL"}));
  EXPECT_FALSE(file.relations[0].postal_address);
  EXPECT_TRUE(file.vat_codes.empty());
  ASSERT_EQ(file.journals.size(), 1u);
  EXPECT_EQ(file.journals[0], (ParsedJournal{"70", "Memoriaal", JournalType::Memorial}));
  ASSERT_EQ(file.transactions.size(), 1u);
  const ParsedTransaction& booking = file.transactions[0];
  EXPECT_EQ(booking.journal_id, "70");
  EXPECT_EQ(booking.nr, 1);
  EXPECT_EQ(booking.period_number, 3);
  ASSERT_EQ(booking.lines.size(), 2u);
  EXPECT_EQ(booking.lines[0].debit_credit, DebitCredit::Debit);
  EXPECT_EQ(booking.lines[0].amount.to_string(), "25.5");
  EXPECT_EQ(booking.lines[1].debit_credit, DebitCredit::Credit);
  EXPECT_EQ(booking.lines[1].amount.to_string(), "25.5");
  EXPECT_EQ(booking.lines[1].effective_date, ymd(1970, 1, 1));
  EXPECT_EQ(booking.lines[1].relation_id, "R1");
  ASSERT_EQ(file.periods.size(), 1u);
  EXPECT_EQ(file.periods[0], (ParsedPeriod{3, "Periode 3", ymd(2024, 3, 1), ymd(2024, 3, 31)}));
  EXPECT_EQ(file.total_debit.to_string(), "25.5");
  EXPECT_EQ(file.lines_count, 2);
}

TEST(ClairReader, DecidesTheEncodingByTheFirstBytesThenByValidity) {
  struct Case {
    std::string declaration;
    std::string name_bytes;  // the company name as bytes
    std::string name;        // as read
  };
  const Case cases[] = {
      // ISO-8859-1 named: every byte is its own character, also bytes that are valid UTF-8.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9", "Caf\u00e9"},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", "Caf\xC3\xA9", "Caf\u00c3\u00a9"},
      // No declaration: valid UTF-8 stays, anything else is ISO-8859-1 (Windows-1252 bytes too).
      {"", "Caf\xC3\xA9", "Caf\u00e9"},
      {"", "Caf\xE9", "Caf\u00e9"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\x80uro\xA0", "\u0080uro"},
      // Windows-1252 named: read in that code page.
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x93x\x94", "\u201cx\u201d"},
  };
  for (const Case& c : cases) {
    Clair doc;
    doc.declaration = c.declaration;
    doc.header_fields = replaced(doc.header_fields, " Acme BV ", c.name_bytes);
    ParsedAuditFile file = read_ok(doc.text());
    EXPECT_EQ(file.company_name, c.name) << c.declaration;
    // Only bytes that are not UTF-8 under no other name fall back.
    bool fallback = c.name_bytes.starts_with("Caf\xE9") && c.declaration.empty();
    fallback = fallback || c.name_bytes.starts_with("\x80");
    EXPECT_EQ(file.encoding_fallback, fallback) << c.declaration;
  }
}

// Lines of one booking that share a recordID (or carry no positive one) are numbered by position.
TEST(ClairReader, LinesSharingARecordIdAreNumberedByPosition) {
  const std::pair<std::pair<std::string, std::string>, std::vector<std::int64_t>> cases[] = {
      {{"1", "2"}, {1, 2}}, {{"7", "3"}, {7, 3}}, {{"1", "1"}, {1, 2}}, {{"0", "1"}, {1, 2}}, {{"-2", "+5"}, {1, 2}},
  };
  for (const auto& [ids, numbers] : cases) {
    Clair doc;
    doc.line1 = replaced(doc.line1, "<recordID>1<", "<recordID>" + ids.first + "<");
    doc.line2 = replaced(doc.line2, "<recordID>2<", "<recordID>" + ids.second + "<");
    ParsedAuditFile file = read_ok(doc.text());
    std::vector<std::int64_t> read;
    for (const ParsedTransactionLine& line : file.transactions.at(0).lines) read.push_back(line.line_nr);
    EXPECT_EQ(read, numbers) << ids.first << "," << ids.second;
  }
}

TEST(ClairReader, ReplacesOnlyTheTwoSpellingsOfTheEncodingName) {
  Clair doc;
  doc.declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
  doc.header_fields = replaced(doc.header_fields, " Acme BV ", "ISO-8859-1 iso-8859-1 Iso-8859-1");
  EXPECT_EQ(read_ok(doc.text()).company_name, "UTF-8 UTF-8 Iso-8859-1");
}

TEST(ClairReader, ConvertsJournalKindsAndAccountTypes) {
  const std::pair<std::string, JournalType> kinds[] = {
      {"", JournalType::Memorial},
      {"Memoriaal", JournalType::Memorial},
      {"Beginbalans", JournalType::Opening},
      {"Inkoop", JournalType::Purchase},
      {"Inkomende facturen", JournalType::Purchase},
      {"Verkoop", JournalType::Sales},
      {"Uitgaande facturen", JournalType::Sales},
      {"Bank", JournalType::Bank},
      {"Kas-bank-giro", JournalType::Bank},
      {"Kas", JournalType::Cash},
      // Free texts of real files read as memorial journals.
      {"Inkoopboek", JournalType::Memorial},
      {"Transactions", JournalType::Memorial},
      {"kas", JournalType::Memorial},
  };
  for (const auto& [type, kind] : kinds) {
    Clair doc;
    doc.journal_head = "<journalID> 70 </journalID><type>" + type + "</type>";
    auto file = read_ok(doc.text());
    ASSERT_EQ(file.journals.size(), 1u);
    EXPECT_EQ(file.journals[0], (ParsedJournal{"70", "70", kind})) << type;  // no description: the id
  }
  Clair lower;
  lower.ledger =
      "<generalLedger><ledgerAccount><accountID>1</accountID><accountDesc/><accountType>balans"
      "</accountType></ledgerAccount></generalLedger>";
  EXPECT_EQ(read_ok(lower.text()).ledger_accounts[0],
            (ParsedLedgerAccount{"1", "", AccountType::ProfitLoss, "balans", {}}));
}

TEST(ClairReader, TurnsDebitAndCreditIntoOneAmountWithItsSide) {
  struct Case {
    std::string debit, credit;
    std::string amount;
    DebitCredit side;
  };
  const Case cases[] = {
      {"100.00", "0", "100.00", DebitCredit::Debit},
      {"0", "25.5", "25.5", DebitCredit::Credit},
      {"", "", "0", DebitCredit::Debit},
      {"-10", "", "-10", DebitCredit::Debit},
      {"10", "5", "10", DebitCredit::Debit},
      {"0.00", "-3.10", "-3.10", DebitCredit::Credit},
      {"-0", "0.000", "0", DebitCredit::Debit},
  };
  for (const Case& c : cases) {
    Clair doc;
    doc.line1 = "<line><recordID>+7</recordID><accountID>1000</accountID><debitAmount>" + c.debit +
                "</debitAmount><creditAmount>" + c.credit + "</creditAmount></line>";
    doc.line2.clear();
    auto file = read_ok(doc.text());
    ASSERT_EQ(file.transactions.size(), 1u);
    const ParsedTransactionLine& line = file.transactions[0].lines.at(0);
    EXPECT_EQ(line.line_nr, 7);
    EXPECT_EQ(line.amount.to_string(), c.amount) << c.debit << "/" << c.credit;
    EXPECT_EQ(line.debit_credit, c.side) << c.debit << "/" << c.credit;
  }
}

TEST(ClairReader, DerivesPeriodsFromTheBookings) {
  Clair doc;
  auto booking = [](std::string period, std::string date) {
    return "<transaction><transactionID>1</transactionID><period>" + period + "</period><transactionDate>" + date +
           "</transactionDate></transaction>";
  };
  doc.journals = "<journal><journalID>1</journalID>" + booking("03", "2024-03-02") + booking("3", "2024-03-03") +
                 booking("13", "2024-06-01") + booking("2023-02", "2024-02-10") + "</journal>";
  auto file = read_ok(doc.text());
  ASSERT_EQ(file.periods.size(), 2u);
  EXPECT_EQ(file.periods[0], (ParsedPeriod{2, "Periode 2", ymd(2024, 2, 1), ymd(2024, 2, 29)}));
  EXPECT_EQ(file.periods[1], (ParsedPeriod{3, "Periode 3", ymd(2024, 3, 1), ymd(2024, 3, 31)}));
  ASSERT_EQ(file.transactions.size(), 4u);
  EXPECT_EQ(file.transactions[2].period_number, 6);  // "13" names no month: the date's month
  EXPECT_EQ(file.transactions[3].period_number, 2);
  // Only the guessed one is left to the import's calendar.
  EXPECT_TRUE(file.transactions[2].period_from_date);
  EXPECT_FALSE(file.transactions[3].period_from_date);
}

TEST(ClairReader, PeriodMonthFromTheLastCharacters) {
  const std::pair<std::string, std::optional<std::uint8_t>> cases[] = {
      {"2023-05", 5},
      {"P05", 5},
      {"05", 5},
      {"5", 5},
      {"+5", 5},
      {" 12 ", 12},
      {"13", std::nullopt},
      {"00", std::nullopt},
      {"-5", std::nullopt},
      {"mei", std::nullopt},
      {"Periode 5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"x\u00e9", std::nullopt},
      {"\u20ac", std::nullopt},
  };
  for (const auto& [text, month] : cases) EXPECT_EQ(clair_period_month(text), month) << text;
}

TEST(ClairReader, NamesTheFirstFault) {
  Clair base;
  struct Case {
    std::string text;
    std::string error;
  };
  auto without = [&](std::string_view element) {
    std::string text = base.text();
    std::string open = "<" + std::string(element) + ">";
    std::string close = "</" + std::string(element) + ">";
    auto from = text.find(open);
    auto to = text.find(close, from);
    return text.erase(from, to + close.size() - from);
  };
  auto with = [&](std::string_view from, std::string_view to) { return replaced(base.text(), from, to); };
  const Case cases[] = {
      {without("generalLedger"), "CLAIR parse error: missing field `generalLedger`"},
      {without("fiscalYear"), "Invalid fiscalYear: cannot parse integer from empty string"},
      {with("<fiscalYear>2024</fiscalYear>", "<fiscalYear>2024.0</fiscalYear>"),
       "Invalid fiscalYear: invalid digit found in string"},
      {with("<fiscalYear>2024</fiscalYear>", "<fiscalYear>40000</fiscalYear>"),
       "Invalid fiscalYear: input is out of range"},
      {without("dateCreated"), "Invalid date '': premature end of input"},
      {with("<endDate>2024-12-31</endDate>", "<endDate>2024-13-01</endDate>"),
       "Invalid date '2024-13-01': input is out of range"},
      {with("<transactionID>1</transactionID>", "<transactionID>A12</transactionID>"),
       "Invalid CLAIR transactionID 'A12': invalid digit found in string"},
      {without("transactionDate"), "Invalid date '': premature end of input"},
      {with("<recordID>2</recordID>", "<recordID></recordID>"),
       "Invalid CLAIR recordID '': cannot parse integer from empty string"},
      {with("<effectiveDate>2024-03-15</effectiveDate>", "<effectiveDate>15-03-2024</effectiveDate>"),
       "Invalid date '15-03-2024': trailing input"},
      {with("<debitAmount>25.5</debitAmount>", "<debitAmount>12,50</debitAmount>"),
       "Invalid debitAmount '12,50': Invalid decimal: unknown character"},
      {with("<creditAmount>25.5</creditAmount>", "<creditAmount>1.2.3</creditAmount>"),
       "Invalid creditAmount '1.2.3': Invalid decimal: two decimal points"},
      {without("totalDebit"), "Invalid totalDebit: Invalid decimal: empty"},
      {with("<totalCredit>25.5</totalCredit>", "<totalCredit>x</totalCredit>"),
       "Invalid totalCredit: Invalid decimal: unknown character"},
      {with("<line><recordID>2</recordID>", "<line>"), "CLAIR parse error: missing field `recordID`"},
      {with("<journalID>70</journalID>", ""), "CLAIR parse error: missing field `journalID`"},
      {with("</line><line>", "</line><x/><line>"), "CLAIR parse error: duplicate field `line`"},
      {with("</line><line>", "</line>stray<line>"),
       "CLAIR parse error: invalid type: string \"stray\", expected struct ClairTransactionLine"},
      {with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]>"),
       "CLAIR parse error: a document type declaration is not allowed"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
  // No entries count: zero, never an error.
  EXPECT_EQ(read_ok(without("numberEntries")).lines_count, 0);
}

TEST(ClairReader, ReadsOptionalBlocksAndNil) {
  Clair doc;
  doc.relations.clear();
  EXPECT_TRUE(read_ok(doc.text()).relations.empty());
  doc.relations =
      "<customersSuppliers xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><customerSupplier>"
      "<custSupID>R1</custSupID><taxRegistrationNr>BE01</taxRegistrationNr><contact> </contact>"
      "<streetAddress xsi:nil=\"true\"><city>X</city></streetAddress><postalAddress><city>Y</city></postalAddress>"
      "</customerSupplier></customersSuppliers>";
  auto file = read_ok(doc.text());
  ASSERT_EQ(file.relations.size(), 1u);
  const ParsedRelation& relation = file.relations[0];
  EXPECT_FALSE(relation.tax_registration_country);
  EXPECT_EQ(relation.tax_ident, "BE01");
  EXPECT_FALSE(relation.contact);
  EXPECT_EQ(relation.street_address, (Address{"", "", "", ""}));
  EXPECT_EQ(relation.postal_address, (Address{"", "Y", "", "NL"}));
}

TEST(AuditFileReader, TellsClairFromXafByTheFirst2048Bytes) {
  std::string clair = Clair{}.text();
  auto read = parse_audit_file(clair);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->company_name, "Acme BV");

  EXPECT_TRUE(is_clair("<!-- CLAIR2.1 --><x/>"));
  EXPECT_FALSE(is_clair("<auditfileVersion> CLAIR</auditfileVersion>"));
  EXPECT_FALSE(is_clair(std::string(2045, ' ') + "CLAIR2."));  // the marker crosses the cut
  EXPECT_TRUE(is_clair(std::string(2041, ' ') + "CLAIR2."));
  // A character split by the cut is cut back, whatever it is.
  EXPECT_FALSE(is_clair(std::string(2047, ' ') + "\u00e9CLAIR2."));

  // An ISO-8859-1 file with accents across byte 2048 and its marker in front still reads as CLAIR.
  Clair latin;
  latin.declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  latin.header_fields = replaced(latin.header_fields, " Acme BV ", std::string(2100, '\xE9'));
  auto latin_read = parse_audit_file(latin.text());
  ASSERT_TRUE(latin_read) << latin_read.error().text();
  EXPECT_EQ(latin_read->company_name.size(), 4200u);

  auto empty = parse_audit_file("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(),
            "Not a valid XAF 3.2 file: missing namespace declaration 'http://www.auditfiles.nl/XAF/3.2'");
  // The marker only after byte 2048: read as XAF 3.2.
  std::string late = std::string("<!--") + std::string(2100, ' ') + "-->" + clair.substr(clair.find('\n') + 1);
  auto as_xaf = parse_audit_file(late);
  ASSERT_FALSE(as_xaf);
  EXPECT_TRUE(as_xaf.error().text().starts_with("Not a valid XAF 3.2 file")) << as_xaf.error().text();
}

}  // namespace
}  // namespace mendavor::xaf
