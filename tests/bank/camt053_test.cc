// The CAMT.053 reader on small documents written for these tests from the ISO 20022 element names.
#include "bank/camt053.h"

#include <gtest/gtest.h>

#include "read_entries.h"

#include "core/clock.h"

namespace mendavor::bank {
namespace {

// A document with one statement of account NL91ABNA0417164300 around `body`.
std::string statement_doc(std::string_view body) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document><BkToCstmrStmt><Stmt>"
      "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>{}</Stmt></BkToCstmrStmt></Document>",
      body);
}

// A minimal entry of 10.00 booked 2024-03-01 with `extra` children.
std::string entry(std::string_view side, std::string_view extra) {
  return fmt::format(
      "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>{}</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>{}</Ntry>",
      side, extra);
}

std::string balance(std::string_view code, std::string_view amount) {
  return fmt::format(
      "<Bal><Tp><CdOrPrtry><Cd>{}</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">{}</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>",
      code, amount);
}

ReadEntry only_entry(const std::string& doc) {
  auto file = parse_camt053(doc);
  EXPECT_TRUE(file) << (file ? "" : file.error().message());
  if (!file || file->statements.size() != 1 || file->statements[0].entries.size() != 1) {
    ADD_FAILURE() << "expected one statement with one entry";
    return {};
  }
  BankEntry entry = file->statements[0].entries[0];
  return {std::move(*file), entry};
}

constexpr std::string_view kExample =
    "<?xml version=\"1.0\"?>\n"
    "<Document{}>\n"
    " <BkToCstmrStmt>\n"
    "  <GrpHdr><MsgId>M1</MsgId></GrpHdr>\n"
    "  <Stmt>\n"
    "   <Id>S1</Id>\n"
    "   <Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy><Ownr><Nm>Mijn BV</Nm></Ownr></Acct>\n"
    "   <Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt></Bal>\n"
    "   <Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">150.00</Amt></Bal>\n"
    "   <Ntry><Amt Ccy=\"EUR\">75.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-05</Dt></BookgDt></Ntry>\n"
    "   <Ntry><Amt Ccy=\"EUR\">25.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>\n"
    "  </Stmt>\n"
    " </BkToCstmrStmt>\n"
    "</Document>\n";

void expect_example(const std::string& doc) {
  auto file = parse_camt053(doc);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->source_format, SourceFormat::Camt053);
  ASSERT_EQ(file->statements.size(), 1u);
  const BankStatement& s = file->statements[0];
  EXPECT_EQ(s.account_iban, "NL91ABNA0417164300");
  EXPECT_EQ(s.account_name, "Mijn BV");
  EXPECT_EQ(s.currency, "EUR");
  EXPECT_EQ(s.opening_balance.to_string(), "100.00");
  EXPECT_EQ(s.closing_balance.to_string(), "150.00");
  EXPECT_EQ(format_date(*s.from_date), "2024-03-01");
  EXPECT_EQ(format_date(*s.to_date), "2024-03-05");
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].credit_debit, CreditDebit::Credit);
  EXPECT_EQ(s.entries[0].amount.to_string(), "75.00");
  EXPECT_EQ(s.entries[1].credit_debit, CreditDebit::Debit);
  EXPECT_EQ(s.entries[1].amount.to_string(), "25.00");
}

TEST(Camt053, ReadsTheExampleStatement) {
  expect_example(fmt::format(kExample, ""));
}

TEST(Camt053, NamespaceDeclarationsAndPrefixesChangeNothing) {
  expect_example(fmt::format(kExample,
                             " xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\""
                             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""));
  std::string prefixed = fmt::format(kExample, " xmlns:c=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"");
  for (std::string_view tag : {"<Stmt>", "</Stmt>", "<Ntry>", "</Ntry>"}) {
    std::string with_prefix = std::string(tag).insert(tag[1] == '/' ? 2 : 1, "c:");
    for (std::size_t at = prefixed.find(tag); at != std::string::npos; at = prefixed.find(tag, at)) {
      prefixed.replace(at, tag.size(), with_prefix);
    }
  }
  expect_example(prefixed);
}

TEST(Camt053, TheBytesAreUtf8WhateverTheDeclarationSays) {
  std::string doc = statement_doc(entry("CRDT", "<AddtlNtryInf>caf\xc3\xa9 &#233;</AddtlNtryInf>"));
  doc.replace(doc.find("UTF-8"), 5, "ISO-8859-1");
  EXPECT_EQ(only_entry(doc).entry.description, "caf\xc3\xa9 \xc3\xa9");
}

TEST(Camt053, NamespaceTextInsideElementsIsKept) {
  // The declarations are matched by the reader, never cut out of the text.
  auto [file, e] = only_entry(statement_doc(entry("CRDT", "<AddtlNtryInf>zie xmlns=\"x\" en meer</AddtlNtryInf>")));
  EXPECT_EQ(e.description, "zie xmlns=\"x\" en meer");
}

// Each document is refused with exactly this message.
TEST(Camt053, RefusesWithTheReadingsMessage) {
  struct Case {
    std::string name;
    std::string doc;
    std::string message;
  };
  std::string cut = statement_doc(balance("OPBD", "1.00"));
  cut = cut.substr(0, cut.find("</Stmt>"));
  const Case cases[] = {
      {"other message type", "<Document><Other/></Document>", "CAMT.053 parse error: missing field `BkToCstmrStmt`"},
      {"cut between children of Stmt", cut,
       "CAMT.053 parse error: start tag not closed: `</Stmt>` not found before end of input"},
      {"Ntry on both sides of a Bal", statement_doc(entry("CRDT", "") + balance("OPBD", "1") + entry("DBIT", "")),
       "CAMT.053 parse error: duplicate field `Ntry`"},
      {"BIC and BICFI",
       statement_doc(entry("CRDT",
                           "<NtryDtls><TxDtls><RltdPties><DbtrAgt><FinInstnId><BIC>A</BIC><BICFI>B</BICFI>"
                           "</FinInstnId></DbtrAgt></RltdPties></TxDtls></NtryDtls>")),
       "CAMT.053 parse error: duplicate field `BIC`"},
      {"latin-1 bytes", statement_doc(entry("CRDT", "<AddtlNtryInf>caf\xe9</AddtlNtryInf>")),
       "Failed to read CAMT.053 file: stream did not contain valid UTF-8"},
      {"statement without Acct", "<D><BkToCstmrStmt><Stmt>" + entry("CRDT", "") + "</Stmt></BkToCstmrStmt></D>",
       "CAMT.053 parse error: missing field `Acct`"},
      {"entry without anything", statement_doc("<Ntry></Ntry>"), "CAMT.053 parse error: missing field `Amt`"},
      {"BookgDt with neither date nor date and time",
       statement_doc("<Ntry><Amt>1</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Tm/></BookgDt></Ntry>"),
       "CAMT.053 parse error: missing field `Dt`"},
      {"entry without any date", statement_doc("<Ntry><Amt>1</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>"),
       "CAMT.053 parse error: missing field `BookgDt`"},
      {"empty ValDt", statement_doc(entry("CRDT", "<ValDt/>")), "CAMT.053 parse error: missing field `Dt`"},
      {"NtryDtls run broken", statement_doc(entry("CRDT", "<NtryDtls/><AddtlNtryInf/><NtryDtls/>")),
       "CAMT.053 parse error: duplicate field `NtryDtls`"},
      {"TxDtls run broken", statement_doc(entry("CRDT", "<NtryDtls><TxDtls/><Btch/><TxDtls/></NtryDtls>")),
       "CAMT.053 parse error: duplicate field `TxDtls`"},
      {"Domn with only a family", statement_doc(entry("CRDT", "<BkTxCd><Domn><Fmly/></Domn></BkTxCd>")),
       "CAMT.053 parse error: missing field `Cd`"},
      {"balance without Tp and Amt", statement_doc("<Bal/>"), "CAMT.053 parse error: missing field `Tp`"},
      {"two BkToCstmrStmt", "<D><BkToCstmrStmt/><BkToCstmrStmt/></D>",
       "CAMT.053 parse error: duplicate field `BkToCstmrStmt`"},
      {"element inside a text", statement_doc(entry("CRDT", "<AddtlNtryInf>a<b/></AddtlNtryInf>")),
       "CAMT.053 parse error: unexpected start of element \"b\", expected text"},
      {"not XML", "hello", "CAMT.053 parse error: invalid type: string \"hello\", expected struct CamtDocument"},
      {"empty", "", "CAMT.053 parse error: unexpected end of input"},
      {"only a prolog", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", "CAMT.053 parse error: unexpected end of input"},
      {"document type", "<?xml version=\"1.0\"?><!DOCTYPE D [<!ENTITY x \"y\">]><D><BkToCstmrStmt/></D>",
       "CAMT.053 parse error: a document type declaration is not allowed"},
      {"bad amount",
       statement_doc("<Ntry><Amt>1,50</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"),
       ""},
      {"amount beyond the decimal range",
       statement_doc("<Ntry><Amt>123456789012345678901234567890123</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                     "<BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"),
       ""},
      {"booking date day-month-year",
       statement_doc("<Ntry><Amt>1</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt> 01-03-2024 </Dt></BookgDt></Ntry>"),
       ""},
  };
  for (const Case& c : cases) {
    auto file = parse_camt053(c.doc);
    ASSERT_FALSE(file) << c.name;
    if (c.message.empty()) {
      std::string message = file.error().text();
      EXPECT_TRUE(message.starts_with("Invalid amount '") || message.starts_with("Invalid date '01-03-2024': "))
          << c.name << ": " << message;
    } else {
      EXPECT_EQ(file.error().text(), c.message) << c.name;
    }
  }
}

// What is wrong and where follows the prefix, in the reader's own words (the parser's message
// goes to the log).
TEST(Camt053, MalformedMarkupIsToldInTheReadersOwnWordsBehindThePrefix) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<D><BkToCstmrStmt></D>",
       "CAMT.053 parse error: an end tag that does not match its start tag at line 1, column 23"},
      {"<D>&;</D>", "CAMT.053 parse error: a tag or reference without a valid name at line 1, column 5"},
      {"<D>&#0;</D>", "CAMT.053 parse error: a character that XML does not allow at line 1, column 8"},
      {"<D>\n<1a/></D>", "CAMT.053 parse error: a tag or reference without a valid name at line 2, column 2"},
      {std::string_view("<D>\0</D>", 8),
       "CAMT.053 parse error: the document holds a NUL character, which XML does not allow"},
  };
  for (const auto& [doc, message] : cases) {
    auto file = parse_camt053(doc);
    ASSERT_FALSE(file) << doc;
    EXPECT_EQ(file.error().text(), message) << doc;
  }
}

TEST(Camt053, BalancesAreChosenByCode) {
  struct Case {
    std::string balances;
    std::string opening;
    std::string closing;
  };
  const Case cases[] = {
      {balance("PRCD", "7.00") + balance("CLBD", "9.00"), "7.00", "9.00"},
      {balance("PRCD", "7.00") + balance("OPBD", "8.00"), "8.00", "0"},
      {balance("ITBD", "7.00") + balance("CLBD", "9,00"), "0", "0"},
      {balance("OPBD", "x") + balance("OPBD", "1.00") + balance("PRCD", "2.00"), "2.00", "0"},
      {"<Bal><Tp><CdOrPrtry><Prtry>OPBD</Prtry></CdOrPrtry></Tp><Amt>3</Amt></Bal>", "0", "0"},
  };
  for (const Case& c : cases) {
    auto file = parse_camt053(statement_doc(c.balances));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->statements[0].opening_balance.to_string(), c.opening) << c.balances;
    EXPECT_EQ(file->statements[0].closing_balance.to_string(), c.closing) << c.balances;
  }
}

TEST(Camt053, ReadsTheDetailsOfAnEntry) {
  auto [file, e] = only_entry(statement_doc(entry(
      "DBIT",
      "<AcctSvcrRef> REF-1 </AcctSvcrRef><Sts>BOOK</Sts><ValDt><Dt>2024-03-02</Dt></ValDt>"
      "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd></Fmly></Domn></BkTxCd>"
      "<NtryDtls><TxDtls><RltdPties>"
      "<Dbtr><Nm>Mijn BV</Nm></Dbtr><DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct>"
      "<Cdtr><Nm>Leverancier &amp; Zn</Nm></Cdtr><CdtrAcct><Id><IBAN>NL12RABO0123456789</IBAN></Id></CdtrAcct>"
      "<CdtrAgt><FinInstnId><BICFI>RABONL2U</BICFI></FinInstnId></CdtrAgt></RltdPties>"
      "<RmtInf><Strd><CdtrRefInf><Ref>RF18539007547034</Ref></CdtrRefInf></Strd><Ustrd>Factuur 12</Ustrd></RmtInf>"
      "</TxDtls><TxDtls><RmtInf><Ustrd>tweede</Ustrd></RmtInf></TxDtls></NtryDtls>"
      "<AddtlNtryInf>extra</AddtlNtryInf>")));
  EXPECT_EQ(e.credit_debit, CreditDebit::Debit);
  EXPECT_EQ(e.entry_id, "REF-1");
  EXPECT_EQ(format_date(*e.value_date), "2024-03-02");
  EXPECT_EQ(e.transaction_type, "PMNT");
  EXPECT_EQ(e.counterparty_name, "Leverancier & Zn");
  EXPECT_EQ(e.counterparty_iban, "NL12RABO0123456789");
  EXPECT_EQ(e.counterparty_bic, "RABONL2U");
  EXPECT_EQ(e.description, "Factuur 12");
  EXPECT_EQ(e.reference, "RF18539007547034");
  EXPECT_FALSE(e.booked);
  EXPECT_EQ(e.match_confidence, 0);
}

// The counterparty of money received is the debtor; of money paid, the creditor; either way the
// other side serves when the first is absent.
TEST(Camt053, TakesTheCounterpartyFromTheOtherSideOfTheHolder) {
  struct Case {
    std::string side;
    std::string parties;
    std::optional<std::string> name;
    std::optional<std::string> iban;
  };
  const std::string holder = "<Cdtr><Nm>Mijn BV</Nm></Cdtr><CdtrAcct><Id><IBAN>NL91HOLDER</IBAN></Id></CdtrAcct>";
  const std::string client = "<Dbtr><Nm>Klant BV</Nm></Dbtr><DbtrAcct><Id><IBAN>NL22KLANT</IBAN></Id></DbtrAcct>";
  const Case cases[] = {
      {"CRDT", holder + client, "Klant BV", "NL22KLANT"},
      {"CRDT", holder, "Mijn BV", "NL91HOLDER"},
      {"DBIT", holder + client, "Mijn BV", "NL91HOLDER"},
      {"crdt", client, "Klant BV", "NL22KLANT"},
      {"DBIT", "<CdtrAcct><Id><Othr/></Id></CdtrAcct><DbtrAcct><Id><IBAN>NL22KLANT</IBAN></Id></DbtrAcct>",
       std::nullopt, std::nullopt},
      {"CRDT", "<DbtrAcct><Id><Othr><Id>0417164300</Id></Othr></Id></DbtrAcct>", std::nullopt, "0417164300"},
      {"CRDT", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto [file, e] = only_entry(
        statement_doc(entry(c.side, "<NtryDtls><TxDtls><RltdPties>" + c.parties + "</RltdPties></TxDtls></NtryDtls>")));
    EXPECT_EQ(e.counterparty_name, c.name) << c.side << " " << c.parties;
    EXPECT_EQ(e.counterparty_iban, c.iban) << c.side << " " << c.parties;
  }
}

TEST(Camt053, LenientValueDateAndDescriptionFallback) {
  struct Case {
    std::string extra;
    bool value_date;
    std::string description;
  };
  const Case cases[] = {
      {"<ValDt><Dt>2024-03-01T10:00:00</Dt></ValDt>", false, ""},
      {"<ValDt><Dt>01-03-2024</Dt></ValDt><AddtlNtryInf/>", false, ""},
      {"<NtryDtls><TxDtls><RmtInf><Ustrd>  </Ustrd></RmtInf></TxDtls></NtryDtls><AddtlNtryInf>Info</AddtlNtryInf>",
       false, "Info"},
      {"<ValDt><Dt> 2024-03-04 </Dt></ValDt><NtryDtls/>", true, ""},
  };
  for (const Case& c : cases) {
    auto [file, e] = only_entry(statement_doc(entry("CRDT", c.extra)));
    EXPECT_EQ(e.value_date.has_value(), c.value_date) << c.extra;
    EXPECT_EQ(e.description, c.description) << c.extra;
  }
}

TEST(Camt053, StatementsWithoutEntriesSpanToday) {
  clock::set_for_testing(clock::TimePoint{} + std::chrono::days(19800));
  auto file =
      parse_camt053("<D><BkToCstmrStmt><Stmt><Acct><Id><Othr/></Id><Ccy> </Ccy></Acct></Stmt></BkToCstmrStmt></D>");
  Date today = clock::today_local();
  clock::set_for_testing(std::nullopt);
  ASSERT_TRUE(file) << file.error().message();
  const BankStatement& s = file->statements[0];
  EXPECT_EQ(s.account_iban, "");
  EXPECT_EQ(s.currency, "");
  EXPECT_FALSE(s.account_name);
  EXPECT_EQ(s.from_date, today);
  EXPECT_EQ(s.to_date, today);
  auto none = parse_camt053("<D><BkToCstmrStmt/></D>");
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->statements.empty());
}

// The three versions banks send (001.02, 001.04 and 001.08), written from the schemas' element
// rules: a statement per Stmt with its own account (IBAN, or Othr/Id for an account without one)
// and balances signed by their indicator; dates as Dt or DtTm, with or without a time-zone offset;
// the party name directly in Dbtr/Cdtr (001.02, 001.04) or in their Pty (001.08); the bank in
// RltdAgts; the remittance text in one or more Ustrd lines.
TEST(Camt053, EveryVersionReadsEachStatementWithItsSignedBalances) {
  auto doc = [](std::string_view version, std::string_view statements) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.{}\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><BkToCstmrStmt>"
        "<GrpHdr><MsgId>MSG1</MsgId><CreDtTm>2024-03-06T08:00:00</CreDtTm></GrpHdr>{}</BkToCstmrStmt></Document>",
        version, statements);
  };
  auto stmt = [](std::string_view id, std::string_view account, std::string_view balances, std::string_view entries) {
    return fmt::format(
        "<Stmt><Id>{}</Id><CreDtTm>2024-03-06T08:00:00+01:00</CreDtTm><Acct><Id>{}</Id><Ccy>EUR</Ccy></Acct>{}{}"
        "</Stmt>",
        id, account, balances, entries);
  };
  auto bal = [](std::string_view code, std::string_view amount, std::string_view side) {
    return fmt::format(
        "<Bal><Tp><CdOrPrtry><Cd>{}</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">{}</Amt><CdtDbtInd>{}</CdtDbtInd>"
        "<Dt><Dt>2024-03-01</Dt></Dt></Bal>",
        code, amount, side);
  };
  // An entry; `dates` holds its BookgDt and ValDt, `details` the inside of its TxDtls.
  auto ntry = [](std::string_view amount, std::string_view side, std::string_view status, std::string_view dates,
                 std::string_view details) {
    return fmt::format(
        "<Ntry><Amt Ccy=\"EUR\">{}</Amt><CdtDbtInd>{}</CdtDbtInd>{}{}"
        "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd>"
        "<NtryDtls><TxDtls><Refs><EndToEndId>NOTPROVIDED</EndToEndId></Refs>{}</TxDtls></NtryDtls></Ntry>",
        amount, side, status, dates, details);
  };
  const std::string iban = "<IBAN>NL91ABNA0417164300</IBAN>";
  const std::string other = "<Othr><Id>0417164300</Id></Othr>";
  const std::string booked_on = "<BookgDt><Dt>2024-03-05</Dt></BookgDt><ValDt><Dt>2024-03-05</Dt></ValDt>";
  struct Case {
    std::string name;
    std::string doc;
    std::vector<std::string> statements;
    std::string first_date;  // of the first statement's first entry
    std::optional<std::string> first_name;
  };
  const Case cases[] = {
      {"001.02, Dt, Nm directly in Dbtr",
       doc("001.02", stmt("S1", iban, bal("OPBD", "100.00", "CRDT") + bal("CLBD", "150.00", "CRDT"),
                          ntry("75.00", "CRDT", "<Sts>BOOK</Sts>", booked_on,
                               "<RltdPties><Dbtr><Nm>Klant BV</Nm></Dbtr><DbtrAcct><Id><IBAN>NL22KLNT0123456789</IBAN>"
                               "</Id></DbtrAcct></RltdPties><RmtInf><Ustrd>Factuur 12</Ustrd></RmtInf>") +
                              ntry("25.00", "DBIT", "<Sts>BOOK</Sts>", booked_on,
                                   "<RltdPties><Cdtr><Nm>Leverancier</Nm></Cdtr></RltdPties>"))),
       {"NL91ABNA0417164300 open 100.00 close 150.00 n 2 C 75.00 D 25.00 balanced"},
       "2024-03-05",
       "Klant BV"},
      {"001.04, DtTm with offset, DBIT balances",
       doc("001.04", stmt("S2", iban, bal("PRCD", "10.00", "DBIT") + bal("CLBD", "27.00", "DBIT"),
                          ntry("17.00", "DBIT", "<Sts>BOOK</Sts>",
                               "<BookgDt><DtTm>2024-04-01T09:30:00.000+02:00</DtTm></BookgDt>"
                               "<ValDt><Dt>2024-04-01+02:00</Dt></ValDt>",
                               "<RltdPties><Cdtr><Nm>Energie NV</Nm></Cdtr></RltdPties>"))),
       {"NL91ABNA0417164300 open -10.00 close -27.00 n 1 C 0 D 17.00 balanced"},
       "2024-04-01",
       "Energie NV"},
      {"001.08, Pty/Nm, dates with Z, two statements, one short of a line",
       doc("001.08",
           stmt("S3", iban, bal("OPBD", "0.00", "CRDT") + bal("CLBD", "5.00", "DBIT"),
                ntry("5.00", "DBIT", "<Sts><Cd>BOOK</Cd></Sts>",
                     "<BookgDt><Dt>2017-04-01Z</Dt></BookgDt><ValDt><DtTm>2017-04-01T23:00:00Z</DtTm></ValDt>",
                     "<RltdPties><Cdtr><Pty><Nm>Webwinkel BV</Nm></Pty></Cdtr><CdtrAcct><Id><IBAN>NL33SHOP0123456789"
                     "</IBAN></Id></CdtrAcct></RltdPties><RltdAgts><CdtrAgt><FinInstnId><BICFI>RABONL2U</BICFI>"
                     "</FinInstnId></CdtrAgt></RltdAgts><RmtInf><Ustrd>Bestelling 1</Ustrd><Ustrd>klant 7</Ustrd>"
                     "</RmtInf>")) +
               stmt("S4", other, bal("OPBD", "1.00", "CRDT") + bal("CLBD", "50.00", "CRDT"),
                    ntry("20.00", "CRDT", "<Sts><Cd>BOOK</Cd></Sts>", "<ValDt><Dt>2017-04-02</Dt></ValDt>",
                         "<RltdPties><Dbtr><Pty><Nm>Klant BV</Nm></Pty></Dbtr></RltdPties>"))),
       {"NL91ABNA0417164300 open 0.00 close -5.00 n 1 C 0 D 5.00 balanced",
        "0417164300 open 1.00 close 50.00 n 1 C 20.00 D 0 unbalanced"},
       "2017-04-01",
       "Webwinkel BV"},
      {"no balances, a party without a name",
       doc("001.02",
           stmt("S5", iban, "",
                ntry("1.00", "CRDT", "", booked_on, "<RltdPties><Dbtr><Id><OrgId/></Id></Dbtr></RltdPties>"))),
       {"NL91ABNA0417164300 open - close - n 1 C 1.00 D 0 unknown"},
       "2024-03-05",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto file = parse_camt053(c.doc);
    ASSERT_TRUE(file) << c.name << ": " << file.error().message();
    EXPECT_EQ(figures_of(*file), c.statements) << c.name;
    const BankEntry& first = file->statements.at(0).entries.at(0);
    EXPECT_EQ(format_date(first.date), c.first_date) << c.name;
    EXPECT_EQ(first.counterparty_name, c.first_name) << c.name;
  }
}

// What 001.08 adds below the entry reaches the entry: the name in Pty, the bank in RltdAgts, the
// remittance lines joined, the value date from a date and time; without a booking date the value
// date is the entry's date.
TEST(Camt053, ReadsTheDetailsOfAVersion008Entry) {
  auto [file, e] = only_entry(
      statement_doc("<Ntry><Amt Ccy=\"EUR\">5.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>"
                    "<ValDt><DtTm>2017-04-02T00:30:00+02:00</DtTm></ValDt>"
                    "<NtryDtls><TxDtls><RltdPties><Cdtr><Pty><Nm>Webwinkel BV</Nm></Pty></Cdtr></RltdPties>"
                    "<RltdAgts><CdtrAgt><FinInstnId><BICFI>RABONL2U</BICFI></FinInstnId></CdtrAgt></RltdAgts>"
                    "<RmtInf><Ustrd>Bestelling 1</Ustrd><Ustrd/><Ustrd>klant 7</Ustrd>"
                    "<Strd><RfrdDocInf/></Strd><Strd><CdtrRefInf><Ref>RF18</Ref></CdtrRefInf></Strd></RmtInf>"
                    "</TxDtls></NtryDtls></Ntry>"));
  EXPECT_EQ(format_date(e.date), "2017-04-02");
  EXPECT_EQ(format_date(*e.value_date), "2017-04-02");
  EXPECT_EQ(e.counterparty_name, "Webwinkel BV");
  EXPECT_EQ(e.counterparty_bic, "RABONL2U");
  EXPECT_EQ(e.description, "Bestelling 1 klant 7");
  EXPECT_EQ(e.reference, "RF18");
}

}  // namespace
}  // namespace mendavor::bank
