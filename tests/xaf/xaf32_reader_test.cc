// The XAF 3.2 reader on small files written by hand from the XAF 3.2 element names: the record
// rules (through the XAF records), the conversion, and one fixture per message.
#include "xaf/xaf32_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "support/xaf_generator.h"
#include "support/xaf_schema.h"

namespace mendavor::xaf {
namespace {

// The parts of a small file; a case replaces the ones it is about.
struct Doc {
  std::string root = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">";
  std::string header =
      "<header><fiscalYear>2024</fiscalYear><startDate>2024-01-01</startDate><endDate>2024-12-31</endDate>"
      "<curCode>EUR</curCode><dateCreated>2024-05-06</dateCreated><softwareDesc>X</softwareDesc>"
      "<softwareVersion>1</softwareVersion></header>";
  std::string company_head =
      "<companyIdent>acme</companyIdent><companyName>Acme</companyName>"
      "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>NL001</taxRegIdent>"
      "<streetAddress><city>Utrecht</city></streetAddress>";
  std::string relations =
      "<customersSuppliers><customerSupplier><custSupID>R1</custSupID><custSupName>Klant</custSupName>"
      "</customerSupplier></customersSuppliers>";
  std::string accounts =
      "<generalLedger><ledgerAccount><accID>1000</accID><accDesc>Kas</accDesc><accTp>B</accTp></ledgerAccount>"
      "</generalLedger>";
  std::string vat = "<vatCodes><vatCode><vatID>H</vatID><vatDesc>Hoog</vatDesc></vatCode></vatCodes>";
  std::string periods =
      "<periods><period><periodNumber>1</periodNumber><periodDesc>Jan</periodDesc>"
      "<startDatePeriod>2024-01-01</startDatePeriod><endDatePeriod>2024-01-31</endDatePeriod></period></periods>";
  std::string totals = "<linesCount>2</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00</totalCredit>";
  std::string journal_head = "<jrnID>70</jrnID><desc>Memoriaal</desc><jrnTp>M</jrnTp>";
  std::string booking_head = "<nr>1</nr><desc>Boeking</desc><periodNumber>1</periodNumber><trDt>2024-01-15</trDt>";
  std::string line1 =
      "<trLine><nr>1</nr><accID>1000</accID><effDate>2024-01-15</effDate><desc>a</desc><amnt>10.00</amnt>"
      "<amntTp>D</amntTp></trLine>";
  std::string line2 =
      "<trLine><nr>2</nr><accID>1000</accID><effDate>2024-01-15</effDate><amnt>10.00</amnt>"
      "<amntTp>C</amntTp></trLine>";
  std::string journals;      // replaces the one journal when set
  std::string company_tail;  // after the transactions, inside the company
  std::string tail;          // after the company

  std::string text() const {
    std::string journal = journals.empty() ? "<journal>" + journal_head + "<transaction>" + booking_head + line1 +
                                                 line2 + "</transaction></journal>"
                                           : journals;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + header + "<company>" + company_head + relations +
           accounts + vat + periods + "<transactions>" + totals + journal + "</transactions>" + company_tail +
           "</company>" + tail + "</auditfile>";
  }
};

// What the streamed reading hands on, in order.
struct HandedOn final : BookingStream {
  std::optional<ParsedLeadIn> lead;
  std::vector<ParsedTransaction> handed;
  void lead_in(ParsedLeadIn lead_in) override {
    EXPECT_FALSE(lead.has_value());
    lead = std::move(lead_in);
  }
  void bookings(std::vector<ParsedTransaction> batch) override {
    EXPECT_TRUE(lead.has_value());
    EXPECT_FALSE(batch.empty());
    std::move(batch.begin(), batch.end(), std::back_inserter(handed));
  }
};

// read_xaf32, checked against its streamed form: the same failure, or the same file once the
// bookings handed on are put before those kept, and a lead-in that agrees with the file.
// `handed_on`: how many bookings went on.
Result<ParsedAuditFile> read_both(const std::string& text, std::size_t* handed_on = nullptr) {
  auto plain = read_xaf32(text);
  HandedOn stream;
  auto streamed = read_xaf32(text, stream);
  EXPECT_EQ(plain.has_value(), streamed.has_value());
  if (handed_on != nullptr) *handed_on = stream.handed.size();
  if (plain && streamed) {
    std::move(streamed->transactions.begin(), streamed->transactions.end(), std::back_inserter(stream.handed));
    streamed->transactions = std::move(stream.handed);
    EXPECT_TRUE(*streamed == *plain);
    if (stream.lead) {
      EXPECT_EQ(stream.lead->fiscal_year, plain->header.fiscalYear);
      EXPECT_EQ(stream.lead->company_name, plain->company_name);
      EXPECT_EQ(stream.lead->relations, plain->relations);
      EXPECT_EQ(stream.lead->ledger_accounts, plain->ledger_accounts);
      EXPECT_EQ(stream.lead->vat_codes, plain->vat_codes);
    }
  } else if (!plain && !streamed) {
    EXPECT_EQ(streamed.error().text(), plain.error().text());
  }
  return plain;
}

std::string error_of(const std::string& text) {
  auto parsed = read_both(text);
  if (parsed) return "(read)";
  EXPECT_EQ(parsed.error().kind(), DomainError::Kind::Import);
  return parsed.error().text();
}

ParsedAuditFile read_ok(const std::string& text) {
  auto parsed = read_both(text);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed ? *parsed : ParsedAuditFile{};
}

TEST(Xaf32Reader, ReadsTheSmallFile) {
  ParsedAuditFile file = read_ok(Doc{}.text());
  EXPECT_EQ(file.header.curCode, "EUR");
  EXPECT_EQ(file.company_name, "Acme");
  EXPECT_EQ(file.tax_reg_ident, "NL001");
  ASSERT_EQ(file.relations.size(), 1u);
  EXPECT_EQ(file.relations[0].street_address, Address{});
  ASSERT_EQ(file.transactions.size(), 1u);
  const ParsedTransaction& t = file.transactions[0];
  EXPECT_EQ(t.nr, 1);
  EXPECT_EQ(t.period_number, 1);
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[0].description, "a");
  EXPECT_EQ(t.lines[1].description, "");  // desc defaults to the empty text
  EXPECT_EQ(file.total_debit.to_string(), "10.00");
  EXPECT_EQ(file.lines_count, 2);
}

// One fixture per message: the file with one part changed, and the exact text of the error.
TEST(Xaf32Reader, EachFaultHasItsMessage) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  auto with = [](auto change) {
    Doc doc;
    change(doc);
    return doc.text();
  };
  const Case cases[] = {
      {"encoding not read",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a xmlns=\"http://www.auditfiles.nl/XAF/3.2\"/>",
       "Failed to read XAF file: the encoding 'Shift_JIS' is not supported; UTF-8, ISO-8859-1, ISO-8859-15 and "
       "Windows-1252 are"},
      {"another namespace", with([](Doc& d) { d.root = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\">"; }),
       "Not a valid XAF 3.2 file: missing namespace declaration 'http://www.auditfiles.nl/XAF/3.2'"},
      {"the URI as text only", with([](Doc& d) { d.root = "<auditfile a=\"http://www.auditfiles.nl/XAF/3.2\">"; }),
       "Not a valid XAF 3.2 file: missing namespace declaration 'http://www.auditfiles.nl/XAF/3.2'"},
      {"periodNumber 256",
       with([](Doc& d) { d.booking_head.replace(d.booking_head.find(">1</periodNumber"), 2, ">256"); }),
       "XAF parse error: invalid type: string \"256\", expected u8"},
      {"jrnTp s", with([](Doc& d) { d.journal_head = "<jrnID>70</jrnID><jrnTp>s</jrnTp>"; }),
       "Unknown journal type 's' for journal 70"},
      {"accTp p", with([](Doc& d) {
         d.accounts =
             "<generalLedger><ledgerAccount><accID> 1000 "
             "</accID><accDesc/><accTp>p</accTp></ledgerAccount></generalLedger>";
       }),
       "Unknown account type 'p' for account 1000"},
      {"no header", with([](Doc& d) { d.header = ""; }), "XAF parse error: missing field `header`"},
      {"fiscalYear 2024.0 and no start date", with([](Doc& d) {
         d.header.replace(d.header.find("2024<"), 4, "2024.0");
         d.header.replace(d.header.find("2024-01-01"), 10, "x");
       }),
       "XAF parse error: invalid type: string \"2024.0\", expected i32"},
      {"linesCount too large", with([](Doc& d) { d.totals.replace(d.totals.find(">2<"), 3, ">9223372036854775808<"); }),
       "XAF parse error: invalid type: string \"9223372036854775808\", expected i64"},
      {"text between journals", with([](Doc& d) {
         d.journals =
             "<journal><jrnID>A</jrnID><jrnTp>M</jrnTp></journal>stray<journal><jrnID>B</jrnID><jrnTp>M</jrnTp></"
             "journal>";
       }),
       "XAF parse error: invalid type: string \"stray\", expected struct XafJournal"},
      {"text after the last line", with([](Doc& d) { d.line2 += " \"q\" "; }),
       "XAF parse error: invalid type: string \"\\\"q\\\"\", expected struct XafTransactionLine"},
      {"trLine in two runs", with([](Doc& d) { d.line1 += "<other/>"; }), "XAF parse error: duplicate field `trLine`"},
      // A run goes on only under the name as written: another prefix starts a second run.
      {"journal under another prefix", with([](Doc& d) {
         d.journals =
             "<journal><jrnID>A</jrnID><jrnTp>M</jrnTp></journal>"
             "<x:journal xmlns:x=\"urn:x\"><jrnID>B</jrnID><jrnTp>M</jrnTp></x:journal>";
       }),
       "XAF parse error: duplicate field `journal`"},
      {"line without nr and amnt", with([](Doc& d) {
         d.line2 = "<trLine><accID>1</accID><effDate>2024-01-01</effDate><amntTp>C</amntTp></trLine>";
       }),
       "XAF parse error: missing field `nr`"},
      {"attribute does not fill a field", with([](Doc& d) {
         d.line2 =
             "<trLine nr=\"2\"><accID>1</accID><effDate>2024-01-01</effDate><amnt>1</amnt><amntTp>C</amntTp></trLine>";
       }),
       "XAF parse error: missing field `nr`"},
      {"case differs", with([](Doc& d) {
         d.accounts =
             "<generalLedger><ledgerAccount><AccID>1</AccID><accDesc/><accTp>B</accTp></ledgerAccount></generalLedger>";
       }),
       "XAF parse error: missing field `accID`"},
      {"bank account without number", with([](Doc& d) {
         d.relations =
             "<customersSuppliers><customerSupplier><custSupID>R</custSupID><bankAccount><bankIdCd>X</bankIdCd></"
             "bankAccount></customerSupplier></customersSuppliers>";
       }),
       "XAF parse error: missing field `bankAccNr`"},
      {"period date", with([](Doc& d) { d.periods.replace(d.periods.find("2024-01-31"), 10, "2024-02-30"); }),
       "Invalid date '2024-02-30': input is out of range"},
      {"booking date",
       with([](Doc& d) { d.booking_head.replace(d.booking_head.find("2024-01-15"), 10, "15-01-2024x"); }),
       "Invalid date '15-01-2024x': trailing input"},
      {"decimal comma", with([](Doc& d) { d.line1.replace(d.line1.find("10.00"), 5, "10,00"); }),
       "Invalid amount '10,00': Invalid decimal: unknown character"},
      {"amount type", with([](Doc& d) { d.line2.replace(d.line2.find(">C<"), 3, ">c<"); }),
       "Unknown amount type 'c' on line 2"},
      {"amount in its currency", with([](Doc& d) {
         d.line1.replace(d.line1.find("</trLine>"), 0,
                         "<currency><curCode>USD</curCode><curAmnt>11,00</curAmnt></currency>");
       }),
       "Invalid amount in currency '11,00': Invalid decimal: unknown character"},
      {"currency without code", with([](Doc& d) {
         d.line1.replace(d.line1.find("</trLine>"), 0, "<currency><curAmnt>11.00</curAmnt></currency>");
       }),
       "XAF parse error: missing field `curCode`"},
      {"effDate", with([](Doc& d) { d.line1.replace(d.line1.find("2024-01-15"), 10, "2024-01"); }),
       "Invalid date '2024-01': premature end of input"},
      {"empty totalDebit",
       with([](Doc& d) { d.totals = "<linesCount>0</linesCount><totalDebit/><totalCredit>0</totalCredit>"; }),
       "Invalid totalDebit: Invalid decimal: empty"},
      {"totalCredit", with([](Doc& d) {
         d.totals = "<linesCount>0</linesCount><totalDebit>0</totalDebit><totalCredit>1,5</totalCredit>";
       }),
       "Invalid totalCredit: Invalid decimal: unknown character"},
      // The first failing element in file order decides: the account comes before the booking.
      {"first fault wins", with([](Doc& d) {
         d.accounts =
             "<generalLedger><ledgerAccount><accID>1</accID><accDesc/><accTp>X</accTp></ledgerAccount></generalLedger>";
         d.booking_head.replace(d.booking_head.find("2024-01-15"), 10, "nodate");
       }),
       "Unknown account type 'X' for account 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.name;
}

TEST(Xaf32Reader, HostileOrBrokenXmlIsAParseError) {
  const std::string ns = "xmlns=\"http://www.auditfiles.nl/XAF/3.2\"";
  std::string full = Doc{}.text();
  std::string deep = "<a " + ns + ">";
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  const std::string cases[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"boom\">]><a " + ns + "><header>&e;</header></a>",
      "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a " + ns + "/>",
      full.substr(0, full.size() / 2),
      "<auditfile " + ns + "><header></company></auditfile>",
      deep,
      "<auditfile " + ns + "><header>&undefined;</header></auditfile>",
      "<!-- " + ns + " -->",
  };
  for (const std::string& text : cases) {
    std::string message = error_of(text);
    EXPECT_TRUE(message.starts_with("XAF parse error: ")) << text.substr(0, 80) << " -> " << message;
  }
}

TEST(Xaf32Reader, RecordRules) {
  // Children in any order, a prefixed name filling its field, other elements skipped whole,
  // texts with default and nil.
  Doc doc;
  doc.root =
      "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" xmlns:p=\"urn:p\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  doc.header =
      "<header><auditfileVersion><deep><er/></deep></auditfileVersion><softwareVersion>1</softwareVersion>"
      "<dateCreated>x</dateCreated><curCode>EUR</curCode><endDate>e</endDate><startDate>s</startDate>"
      "<fiscalYear> +007 </fiscalYear></header>";
  doc.company_head =
      "<companyName>Acme</companyName><taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent/>"
      "<streetAddress/>";
  doc.relations =
      "<customersSuppliers>before<customerSupplier><custSupID> R1\xC2\xA0</custSupID><eMail>  </eMail>"
      "<EMail>skipped</EMail><telephone xsi:nil=\"true\">06</telephone><postalAddress><city>Zeist</city>"
      "</postalAddress><bankAccount><bankAccNr>1</bankAccNr></bankAccount>\n<bankAccount><bankAccNr>2</bankAccNr>"
      "<bankIdCd xsi:nil=\"1\"/></bankAccount></customerSupplier>\n<customerSupplier xsi:nil=\"true\">"
      "<custSupID>R2</custSupID><contact>gone</contact><custSupName>Twee</custSupName></customerSupplier>"
      "</customersSuppliers>";
  doc.accounts = "<generalLedger><basics/></generalLedger>";
  doc.periods =
      "<periods><period><periodNumber>255</periodNumber><startDatePeriod>2024-01-01</startDatePeriod>"
      "<endDatePeriod>2024-01-31</endDatePeriod></period></periods>";
  doc.line1 =
      "<trLine><p:accID>1000</p:accID><nr>-1</nr><effDate>2024-01-15</effDate><amnt>-5.5</amnt><amntTp>C</amntTp>"
      "<docRef/><vat><vatID>H</vatID></vat><custSupID xsi:nil=\"true\">R1</custSupID></trLine>";
  ParsedAuditFile file = read_ok(doc.text());
  EXPECT_EQ(file.header.fiscalYear, 7);
  EXPECT_EQ(file.header.softwareDesc, "");  // absent: the schema lets it out
  EXPECT_EQ(file.header.dateCreated, "x");  // header texts are not dates here
  EXPECT_EQ(file.company_ident, "");
  EXPECT_EQ(file.tax_reg_ident, "");
  ASSERT_EQ(file.relations.size(), 2u);
  const ParsedRelation& r1 = file.relations[0];
  EXPECT_EQ(r1.id, "R1");  // trimmed, the no-break space included
  EXPECT_EQ(r1.name, "");  // absent custSupName reads as empty
  EXPECT_EQ(r1.email, std::nullopt);
  EXPECT_EQ(r1.telephone, std::nullopt);
  EXPECT_EQ(r1.postal_address, (Address{"", "Zeist", "", ""}));
  EXPECT_EQ(r1.bank_accounts, (std::vector<BankAccount>{{"1", std::nullopt}, {"2", std::nullopt}}));
  EXPECT_EQ(file.relations[1].name, "Twee");
  EXPECT_EQ(file.relations[1].contact, std::nullopt);  // the record element carries nil
  EXPECT_TRUE(file.ledger_accounts.empty());
  ASSERT_EQ(file.periods.size(), 1u);
  EXPECT_EQ(file.periods[0].period_number, 255);
  EXPECT_EQ(file.periods[0].description, "");
  const ParsedTransactionLine& line = file.transactions.at(0).lines.at(0);
  EXPECT_EQ(line.account_id, "1000");
  EXPECT_EQ(line.line_nr, 1);  // -1 is no line number: the lines are numbered by position
  EXPECT_EQ(line.amount.to_string(), "-5.5");
  EXPECT_EQ(line.debit_credit, DebitCredit::Credit);
  EXPECT_EQ(line.doc_ref, std::nullopt);
  EXPECT_EQ(line.relation_id, std::nullopt);
}

TEST(Xaf32Reader, IntegerTexts) {
  struct Case {
    std::string text;
    std::optional<int> value;  // nullopt: the u8 type error
  };
  const Case cases[] = {{"+7", 7},
                        {"007", 7},
                        {" 7 ", 7},
                        {"0", 0},
                        {"255", 255},
                        {"256", std::nullopt},
                        {"-1", std::nullopt},
                        {"-0", std::nullopt},
                        {"", std::nullopt},
                        {"1.0", std::nullopt},
                        {"+", std::nullopt},
                        {"7 7", std::nullopt}};
  for (const Case& c : cases) {
    Doc doc;
    doc.booking_head = "<nr>1</nr><periodNumber>" + c.text + "</periodNumber><trDt>2024-01-15</trDt>";
    auto parsed = read_xaf32(doc.text());
    if (c.value) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message();
      EXPECT_EQ(parsed->transactions[0].period_number, *c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      std::string shown(c.text);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      EXPECT_EQ(parsed.error().text(), "XAF parse error: invalid type: string \"" + shown + "\", expected u8");
    }
  }
  Doc smallest;
  smallest.totals =
      "<linesCount>-9223372036854775808</linesCount><totalDebit>0</totalDebit><totalCredit>0</totalCredit>";
  EXPECT_EQ(read_ok(smallest.text()).lines_count, INT64_MIN);
}

TEST(Xaf32Reader, TheDeclarationCountsAnywhereAndIsRemovedAsText) {
  Doc doc;
  doc.root = "<!-- xmlns=\"http://www.auditfiles.nl/XAF/3.2\" --><auditfile>";
  doc.company_head =
      "<companyIdent/><companyName>A xmlns=\"http://www.auditfiles.nl/XAF/3.2\"B</companyName>"
      "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent/><streetAddress/>";
  EXPECT_EQ(read_ok(doc.text()).company_name, "AB");
}

// The schema's namespace declared as the default or under a prefix, in either quotes.
TEST(Xaf32Reader, ReadsEveryFormOfTheNamespaceDeclaration) {
  const std::string roots[] = {
      "<x:auditfile xmlns:x=\"http://www.auditfiles.nl/XAF/3.2\">",
      "<auditfile xmlns='http://www.auditfiles.nl/XAF/3.2'>",
      "<auditfile xmlns = \"http://www.auditfiles.nl/XAF/3.2\">",
      "<auditfile\nxmlns=\"http://www.auditfiles.nl/XAF/3.2\">",
  };
  for (const std::string& root : roots) {
    Doc doc;
    doc.root = root;
    std::string text = doc.text();
    if (root.starts_with("<x:")) text.replace(text.rfind("</auditfile>"), 12, "</x:auditfile>");
    EXPECT_EQ(read_ok(text).company_name, "Acme") << root;
  }
}

TEST(Xaf32Reader, ReadsTheTenJournalTypesOfTheSchema) {
  const std::pair<std::string, JournalType> cases[] = {
      {"<jrnTp>O</jrnTp>", JournalType::Opening},
      {"<jrnTp>P</jrnTp>", JournalType::Purchase},
      {"<jrnTp>S</jrnTp>", JournalType::Sales},
      {"<jrnTp>B</jrnTp>", JournalType::Bank},
      {"<jrnTp>C</jrnTp>", JournalType::Cash},
      {"<jrnTp>M</jrnTp>", JournalType::Memorial},
      {"<jrnTp>G</jrnTp>", JournalType::Memorial},
      {"<jrnTp>T</jrnTp>", JournalType::Memorial},
      {"<jrnTp>Y</jrnTp>", JournalType::Memorial},
      {"<jrnTp>Z</jrnTp>", JournalType::Memorial},
      {"", JournalType::Memorial},  // the schema lets the type out
  };
  for (const auto& [element, type] : cases) {
    Doc doc;
    doc.journal_head = "<jrnID>70</jrnID><desc>J</desc>" + element;
    ParsedAuditFile file = read_ok(doc.text());
    ASSERT_EQ(file.journals.size(), 1u) << element;
    EXPECT_EQ(file.journals[0].journal_type, type) << element;
  }
}

// The schema types the numbers of bookings and lines as text. Lines keep their numbers when all
// are positive integers without repeats, else they are numbered by position; a booking keeps an
// integer not given before in its journal, else it gets one above the journal's highest.
TEST(Xaf32Reader, NumbersOfBookingsAndLinesAreText) {
  struct LineCase {
    std::vector<std::string> file;
    std::vector<std::int64_t> read;
  };
  const LineCase line_cases[] = {
      {{"1", "2"}, {1, 2}},  {{"3", "7", "5"}, {3, 7, 5}}, {{" +2 ", "005"}, {2, 5}},
      {{"1", "1"}, {1, 2}},  {{"String", "12a"}, {1, 2}},  {{"0", "1"}, {1, 2}},
      {{"-1", "2"}, {1, 2}}, {{"4", "", "4"}, {1, 2, 3}},  {{"99999999999999999999", "1"}, {1, 2}},
  };
  for (const LineCase& c : line_cases) {
    Doc doc;
    doc.journals = "<journal><jrnID>70</jrnID><desc>J</desc><jrnTp>M</jrnTp><transaction>" + doc.booking_head;
    for (const std::string& nr : c.file) {
      doc.journals += "<trLine><nr>" + nr +
                      "</nr><accID>1000</accID><docRef>d</docRef><effDate>2024-01-15</effDate><amnt>1</amnt>"
                      "<amntTp>D</amntTp></trLine>";
    }
    doc.journals += "</transaction></journal>";
    ParsedAuditFile file = read_ok(doc.text());
    std::vector<std::int64_t> read;
    for (const ParsedTransactionLine& line : file.transactions.at(0).lines) read.push_back(line.line_nr);
    EXPECT_EQ(read, c.read) << c.file[0] << "," << c.file[1];
  }

  struct BookingCase {
    std::vector<std::string> file;
    std::vector<std::int64_t> read;
  };
  const BookingCase booking_cases[] = {
      {{"5", "6"}, {5, 6}},
      {{"5", "5", "A", "6"}, {5, 6, 7, 8}},
      {{"2018-0001", "2018-0002"}, {1, 2}},
      {{"0", "String", "12a", "0"}, {0, 1, 2, 3}},
  };
  for (const BookingCase& c : booking_cases) {
    Doc doc;
    std::string journal = "<journal><jrnID>70</jrnID><desc>J</desc><jrnTp>M</jrnTp>";
    for (const std::string& nr : c.file) {
      journal += "<transaction><nr>" + nr + "</nr><periodNumber>1</periodNumber><trDt>2024-01-15</trDt>" + doc.line1 +
                 doc.line2 + "</transaction>";
    }
    // The numbering starts again in each journal.
    std::string second = journal;
    second.replace(second.find(">70<"), 4, ">71<");
    doc.journals = journal + "</journal>" + second + "</journal>";
    ParsedAuditFile file = read_ok(doc.text());
    std::vector<std::int64_t> read;
    for (const ParsedTransaction& booking : file.transactions) read.push_back(booking.nr);
    std::vector<std::int64_t> twice = c.read;
    twice.insert(twice.end(), c.read.begin(), c.read.end());
    EXPECT_EQ(read, twice) << c.file[0] << "," << c.file[1];
  }
}

// Elements the schema lets out, lets repeat or types as text read; what it refuses still fails.
TEST(Xaf32Reader, ReadsWhatTheSchemaAllows) {
  Doc doc;
  doc.header =
      "<header><fiscalYear>2017/2018</fiscalYear><startDate>2017-07-01</startDate><endDate>2018-06-30</endDate>"
      "<curCode>EUR</curCode><dateCreated>2018-08-01</dateCreated></header>";
  // The format's own test file writes "String" in every text field, the address number too.
  const std::string address =
      "<streetname>String</streetname><number>String</number><numberExtension>String</numberExtension>"
      "<property>String</property><city>String</city><postalCode>String</postalCode><region>String</region>"
      "<country>NL</country>";
  doc.company_head =
      "<companyName>Acme</companyName><taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>1</taxRegIdent>"
      "<streetAddress>" +
      address + "</streetAddress><streetAddress/><postalAddress>" + address + "</postalAddress>";
  doc.relations =
      "<customersSuppliers><customerSupplier><custSupID>R1</custSupID><custSupTp>B</custSupTp>"
      "<custCreditLimit>10.00</custCreditLimit><streetAddress><city>Eerste</city><number>12a</number>"
      "</streetAddress><streetAddress><city>Tweede</city></streetAddress><postalAddress><city>Post</city>"
      "</postalAddress><postalAddress/><bankAccount><bankAccNr>NL01</bankAccNr></bankAccount>"
      "<changeInfo><userID>u</userID></changeInfo></customerSupplier></customersSuppliers>";
  doc.accounts =
      "<generalLedger><ledgerAccount><accID>1000</accID><accDesc>Mixed</accDesc><accTp>M</accTp>"
      "<taxonomy><taxoRef>x</taxoRef></taxonomy></ledgerAccount></generalLedger>";
  doc.vat = "";
  doc.periods = "";
  doc.booking_head = "<nr>1</nr><periodNumber>1</periodNumber><trDt>2018-01-15Z</trDt><amnt>1</amnt>";
  doc.line1.replace(doc.line1.find("2024-01-15"), 10, "2018-01-15+01:00");
  doc.line2.replace(doc.line2.find("2024-01-15"), 10, "2018-01-15-05:00");
  ParsedAuditFile file = read_ok(doc.text());
  EXPECT_EQ(file.header.fiscalYear, 2017);  // not an integer: the year of startDate
  EXPECT_EQ(file.header.softwareDesc, "");
  ASSERT_EQ(file.relations.size(), 1u);
  EXPECT_EQ(file.relations[0].street_address.city, "Eerste");  // the first of each kind
  EXPECT_EQ(file.relations[0].postal_address, (Address{"", "Post", "", ""}));
  ASSERT_EQ(file.ledger_accounts.size(), 1u);
  EXPECT_EQ(file.ledger_accounts[0].account_type, AccountType::Balance);
  EXPECT_TRUE(file.vat_codes.empty());
  EXPECT_TRUE(file.periods.empty());
  ASSERT_EQ(file.transactions.size(), 1u);
  EXPECT_EQ(file.transactions[0].date, (Date{std::chrono::year(2018), std::chrono::January, std::chrono::day(15)}));
  EXPECT_EQ(file.transactions[0].lines[1].effective_date, file.transactions[0].date);

  // A company of master data alone: no blocks at all, no bookings, totals of zero.
  Doc bare;
  ParsedAuditFile empty = read_ok(bare.root + bare.header + "<company>" + bare.company_head + "</company></auditfile>");
  EXPECT_TRUE(empty.relations.empty());
  EXPECT_TRUE(empty.ledger_accounts.empty());
  EXPECT_TRUE(empty.transactions.empty());
  EXPECT_TRUE(empty.total_debit.is_zero());
  EXPECT_EQ(empty.lines_count, 0);
}

// A file is read in the encoding it names; one that names UTF-8 or nothing but is not UTF-8 is
// read as Windows-1252, and the result says so.
TEST(Xaf32Reader, ReadsTheDeclaredEncodingOrFallsBack) {
  struct Case {
    std::string name;
    std::string declaration;
    std::string company;  // the company name's bytes
    std::string read;
    bool fallback;
  };
  const Case cases[] = {
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xC3\xA9", "Caf\u00e9", false},
      {"Latin-1 bytes declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xE9 \x80", "Caf\u00e9 \u20ac",
       true},
      {"Latin-1 bytes, no declaration", "", "Caf\xE9", "Caf\u00e9", true},
      {"Latin-1 bytes, version only", "<?xml version=\"1.0\"?>", "Caf\xE9", "Caf\u00e9", true},
      {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9", "Caf\u00e9", false},
      {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80 5", "\u20ac 5", false},
  };
  for (const Case& c : cases) {
    Doc doc;
    doc.company_head.replace(doc.company_head.find(">Acme<"), 6, ">" + c.company + "<");
    std::string text = doc.text();
    text.replace(0, text.find('\n') + 1, c.declaration);
    ParsedAuditFile file = read_ok(text);
    EXPECT_EQ(file.company_name, c.read) << c.name;
    EXPECT_EQ(file.encoding_fallback, c.fallback) << c.name;
  }
}

// Generated files that the schema accepts read, plainly and streamed alike, with their counts,
// totals and encoding as generated.
TEST(Xaf32Reader, GeneratedFilesRead) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const mendavor::testing::GeneratedXaf generated = mendavor::testing::generate_xaf(seed);
    SCOPED_TRACE(fmt::format("seed {}", seed));
    ASSERT_EQ(testing::schema_errors(generated.utf8_text), "");
    ParsedAuditFile file = read_ok(generated.text);
    EXPECT_EQ(file.company_name, generated.company_name);
    EXPECT_EQ(file.header.fiscalYear, generated.fiscal_year);
    EXPECT_EQ(static_cast<std::int64_t>(file.transactions.size()), generated.transactions);
    EXPECT_EQ(file.lines_count, generated.lines);
    EXPECT_EQ(file.total_debit.to_string(), Decimal::from_parts(generated.total_debit_cents, 2).to_string());
    EXPECT_EQ(file.total_credit.to_string(), Decimal::from_parts(generated.total_credit_cents, 2).to_string());
    EXPECT_EQ(file.encoding_fallback, generated.latin1);
  }
}

// The streamed reading hands a booking on only when what the import needs before it has been
// read, and never changes the outcome: which fault wins stays the plain reading's.
TEST(Xaf32Reader, HandsBookingsOnOnlyAfterWhatTheyNeed) {
  auto journal = [](std::string id, std::string type, int bookings, std::string line = {}) {
    Doc doc;
    std::string text = "<journal><jrnID>" + id + "</jrnID><jrnTp>" + type + "</jrnTp>";
    for (int i = 0; i < bookings; ++i) {
      text += "<transaction>" + doc.booking_head + (i == 0 && !line.empty() ? line : doc.line1) + doc.line2 +
              "</transaction>";
    }
    return text + "</journal>";
  };
  const std::string bad_amount =
      "<trLine><nr>1</nr><accID>1000</accID><effDate>2024-01-15</effDate><amnt>1,0</amnt><amntTp>D</amntTp></trLine>";
  struct Case {
    std::string name;
    std::function<void(Doc&)> change;
    std::size_t handed_on;
    std::string message;  // its beginning; "(read)" when the file reads
  };
  const Case cases[] = {
      {"every part in its place", [&](Doc& d) { d.journals = journal("A", "M", 2) + journal("B", "O", 1); }, 3,
       "(read)"},
      {"a jrnID after its bookings stops the hand-over",
       [&](Doc& d) {
         d.journals = journal("A", "M", 2) + "<journal><jrnTp>M</jrnTp><transaction>" + d.booking_head + d.line1 +
                      "</transaction><jrnID>B</jrnID></journal>" + journal("C", "M", 1);
       },
       2, "(read)"},
      {"the header after the company",
       [&](Doc& d) {
         d.tail = d.header;
         d.header = "";
       },
       0, "(read)"},
      {"the ledger accounts after the bookings",
       [&](Doc& d) {
         d.company_tail = d.accounts;
         d.accounts = "";
       },
       0, "(read)"},
      {"a bad amount in the first journal before a bad type in the second",
       [&](Doc& d) { d.journals = journal("A", "M", 2, bad_amount) + journal("B", "x", 1); }, 0,
       "Invalid amount '1,0': Invalid decimal: unknown character"},
      {"a bad type in the first journal before a bad amount in the second",
       [&](Doc& d) { d.journals = journal("A", "x", 1) + journal("B", "M", 2, bad_amount); }, 0,
       "Unknown journal type 'x' for journal A"},
      {"a bad period date before a bad amount",
       [&](Doc& d) {
         d.periods.replace(d.periods.find("2024-01-31"), 10, "2024-02-31");
         d.journals = journal("A", "M", 2, bad_amount);
       },
       0, "Invalid date '2024-02-31': "},
      {"a bad amount before broken XML",
       [&](Doc& d) { d.journals = journal("A", "M", 2, bad_amount) + "<journal><jrnTp>M</jrnTp></journal>"; }, 0,
       "XAF parse error: missing field `jrnID`"},
      {"a bad account type stops the hand-over",
       [&](Doc& d) {
         d.accounts =
             "<generalLedger><ledgerAccount><accID>1</accID><accDesc/><accTp>Q</accTp></ledgerAccount>"
             "</generalLedger>";
         d.journals = journal("A", "M", 2, bad_amount);
       },
       0, "Unknown account type 'Q' for account 1"},
  };
  for (const Case& c : cases) {
    Doc doc;
    c.change(doc);
    std::size_t handed_on = 0;
    auto parsed = read_both(doc.text(), &handed_on);
    std::string outcome = parsed ? "(read)" : parsed.error().text();
    EXPECT_TRUE(outcome.starts_with(c.message)) << c.name << ": " << outcome;
    if (parsed) {
      EXPECT_EQ(handed_on, c.handed_on) << c.name;
    }
  }
}

}  // namespace
}  // namespace mendavor::xaf
