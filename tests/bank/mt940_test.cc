// The MT940 reader on small statements written for these tests.
#include "bank/mt940.h"

#include <gtest/gtest.h>

#include "read_entries.h"

namespace mendavor::bank {
namespace {

std::string text_of(const Date& date) {
  return format_date(date);
}

ReadEntry only_entry(std::string_view text) {
  auto file = parse_mt940(std::string(text));
  EXPECT_TRUE(file) << (file ? "" : file.error().message());
  if (!file || file->statements.size() != 1 || file->statements[0].entries.size() != 1) {
    ADD_FAILURE() << "expected one statement with one entry";
    return {};
  }
  BankEntry entry = file->statements[0].entries[0];
  return {std::move(*file), entry};
}

TEST(Mt940, ReadsAStatementWithItsBalancesEntriesAndDetails) {
  constexpr std::string_view kText =
      ":20:STARTUMS\r\n"
      ":25:NL91ABNA0417164300EUR\r\n"
      ":28C:00001/001\r\n"
      ":60F:C230101EUR1234,56\r\n"
      ":61:2301020102D100,50NTRFNONREF//B3A0001\r\n"
      ":86:Huur januari\r\n"
      "Klant A\r\n"
      "Tweede regel\r\n"
      ":61:230103C15,00NMSCNONREF\r\n"
      "/IBAN/NL12RABO0123456789/BIC/RABONL2U\r\n"
      "/REMI/factuur 12\r\n"
      ":62F:D230103EUR1149,06\r\n";
  auto file = parse_mt940(std::string(kText));
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->source_format, SourceFormat::Mt940);
  ASSERT_EQ(file->statements.size(), 1u);
  const BankStatement& s = file->statements[0];
  EXPECT_EQ(s.account_iban, "NL91ABNA0417164300");
  EXPECT_EQ(s.currency, "EUR");
  EXPECT_EQ(s.opening_balance.to_string(), "1234.56");
  EXPECT_EQ(s.closing_balance.to_string(), "-1149.06");  // D: the account is overdrawn
  EXPECT_EQ(text_of(*s.from_date), "2023-01-02");
  EXPECT_EQ(text_of(*s.to_date), "2023-01-03");
  ASSERT_EQ(s.entries.size(), 2u);
  const BankEntry& first = s.entries[0];
  EXPECT_EQ(text_of(first.date), "2023-01-02");
  EXPECT_EQ(first.amount.to_string(), "100.50");
  EXPECT_EQ(first.credit_debit, CreditDebit::Debit);
  EXPECT_EQ(first.reference, "B3A0001");
  // Free text without an IBAN: the whole of it, and no counterparty (no line of it is a name).
  EXPECT_EQ(first.description, "Huur januari Klant A Tweede regel");
  EXPECT_EQ(first.counterparty_name, std::nullopt);
  const BankEntry& second = s.entries[1];
  EXPECT_EQ(second.credit_debit, CreditDebit::Credit);
  EXPECT_EQ(second.amount.to_string(), "15.00");
  EXPECT_EQ(second.reference, std::nullopt);
  // Without ":86:" the statement line's own further lines are its details.
  EXPECT_EQ(second.counterparty_iban, "NL12RABO0123456789");
  EXPECT_EQ(second.counterparty_bic, "RABONL2U");
  EXPECT_EQ(second.description, "factuur 12");
  EXPECT_EQ(second.match_confidence, 0.0f);
  EXPECT_FALSE(second.matched_account_id);
}

TEST(Mt940, StatementLineTable) {
  struct Case {
    std::string_view line;
    std::string_view date;
    CreditDebit side;
    std::string_view amount;
  };
  const Case cases[] = {
      {":61:230102C15,00NMSCNONREF", "2023-01-02", CreditDebit::Credit, "15.00"},
      {":61:230102RC7,5NMSCNONREF", "2023-01-02", CreditDebit::Debit, "7.5"},
      {":61:230102RD7,50NMSCNONREFXX", "2023-01-02", CreditDebit::Credit, "7.50"},
      {":61:AB0102C1,00NMSCNONREFXX", "2025-01-02", CreditDebit::Credit, "1.00"},
  };
  for (const Case& c : cases) {
    auto file = parse_mt940(std::string(c.line) + "\n");
    if (!file) {
      ADD_FAILURE() << c.line << ": " << file.error().message();
      continue;
    }
    const BankEntry& e = file->statements.at(0).entries.at(0);
    EXPECT_EQ(text_of(e.date), c.date) << c.line;
    EXPECT_EQ(e.credit_debit, c.side) << c.line;
    EXPECT_EQ(e.amount.to_string(), c.amount) << c.line;
  }
}

// The statement line's layout: value date YYMMDD, an optional entry date MMDD, the mark (C, D, or
// the reversals RC and RD), an optional funds-code letter, the amount with a decimal comma, then
// the transaction type, the customer reference and "//" with the bank's reference. Every layout
// reads the same date, side, amount and reference; a reversal's side is the one that moves the
// money (RC takes a credit back: money out).
TEST(Mt940, EveryStatementLineLayoutReadsTheSameEntry) {
  struct Mark {
    std::string_view text;
    CreditDebit side;
  };
  const Mark marks[] = {
      {"C", CreditDebit::Credit}, {"D", CreditDebit::Debit}, {"RC", CreditDebit::Debit}, {"RD", CreditDebit::Credit}};
  for (const Mark& mark : marks) {
    for (std::string_view entry_date : {"", "0103"}) {
      for (std::string_view funds_code : {"", "R"}) {
        const std::string line = ":61:230102" + std::string(entry_date) + std::string(mark.text) +
                                 std::string(funds_code) + "1234,5NTRFKLANT7//B3A0001";
        auto [file, entry] = only_entry(":25:NL01\n" + line + "\n");
        EXPECT_EQ(text_of(entry.date), "2023-01-02") << line;
        EXPECT_EQ(entry.credit_debit, mark.side) << line;
        EXPECT_EQ(entry.amount.to_string(), "1234.5") << line;
        EXPECT_EQ(entry.reference, "B3A0001") << line;
      }
    }
  }
}

TEST(Mt940, AReversalSaysStornoInItsDescription) {
  auto [file, described] = only_entry(":61:2301020103RD15,00NTRFNONREF\n:86:Terugboeking incasso\n");
  EXPECT_EQ(described.description, "Storno: Terugboeking incasso");
  auto [bare_file, bare] = only_entry(":61:230102RC15,00NTRFNONREF\n:62F:C230102EUR0,00\n");
  EXPECT_EQ(bare.description, "Storno");
  auto [plain_file, plain] = only_entry(":61:230102C15,00NTRFNONREF\n:86:Gewone bijschrijving\n");
  EXPECT_EQ(plain.description, "Gewone bijschrijving");
}

// Banks write header lines before each message's ":20:" (three such as "ABNANL2A", "940",
// "ABNANL2A", or one such as "0000 01INGBNL2AXXXX..."), and a "-" after it. They belong to no
// entry: none becomes a counterparty, and the messages read as they would without them, each a
// statement of its own.
TEST(Mt940, HeaderLinesAndMessageEndsBelongToNoEntry) {
  constexpr std::string_view kMessage =
      ":20:STMT\n:25:NL01BANK0123456789EUR\n:28C:1/1\n:60F:C230101EUR0,00\n"
      ":61:230102C10,00NTRFNONREF\n:86:Zonder naam\n:62F:C230102EUR10,00\n-\n";
  struct Layout {
    std::string_view name;
    std::string_view header;
  };
  const Layout layouts[] = {
      {"none", ""},
      {"three lines", "ABNANL2A\n940\nABNANL2A\n"},
      {"one line", "0000 01INGBNL2AXXXX00001\n"},
  };
  for (const Layout& layout : layouts) {
    const std::string text =
        std::string(layout.header) + std::string(kMessage) + std::string(layout.header) + std::string(kMessage);
    auto file = parse_mt940(text);
    ASSERT_TRUE(file) << layout.name << ": " << file.error().message();
    ASSERT_EQ(file->statements.size(), 2u) << layout.name;
    for (const BankStatement& statement : file->statements) {
      EXPECT_EQ(statement.account_iban, "NL01BANK0123456789") << layout.name;
      ASSERT_EQ(statement.entries.size(), 1u) << layout.name;
      EXPECT_EQ(statement.entries[0].counterparty_name, std::nullopt) << layout.name;
      EXPECT_EQ(statement.entries[0].description, "Zonder naam") << layout.name;
    }
  }
  // In a SWIFT envelope, and after a byte-order mark.
  auto enveloped = parse_mt940("\xEF\xBB\xBF{1:F01BANKNL2AXXXX0000000000}{2:O940}{4:\n" + std::string(kMessage) + "}");
  ASSERT_TRUE(enveloped) << enveloped.error().message();
  ASSERT_EQ(enveloped->statements.size(), 1u);
  EXPECT_EQ(enveloped->statements[0].entries.size(), 1u);
  auto marked = parse_mt940("\xEF\xBB\xBF:25:NL02\n");
  ASSERT_TRUE(marked);
  ASSERT_EQ(marked->statements.size(), 1u);
  EXPECT_EQ(marked->statements[0].account_iban, "NL02");
}

TEST(Mt940, FaultsEndTheWholeFileWithTheirMessage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {":61:2301", "MT940 :61: line too short: 2301"},
      {":61:230230C15,00NMSCNONREF", "Invalid date in :61:: 230230"},
      {":61:2301X2X15,00NMSCNONREF", "No C/D indicator in :61:: 2301X2X15,00NMSCNONREF"},
      {":61:2301020102X15,00NMSCNONREF", "No C/D indicator in :61:: 2301020102X15,00NMSCNONREF"},
      {":61:230102010RC15,00NMSCNONREF", "No C/D indicator in :61:: 230102010RC15,00NMSCNONREF"},
      {":61:230102CRR15,00NMSCNONREF", "Invalid amount '': Invalid decimal: empty"},
      {":61:230102C1.2.3NMSCNONREF", "Invalid amount '1.2.3': Invalid decimal: two decimal points"},
      // The mark carries the side; an amount with a sign of its own is refused, never stored signed.
      {":61:230102D-0,52NTRFNONREF", "Invalid amount '-0.52': Invalid decimal: unknown character"},
      {":60F:C230101EUR-5,00", "Invalid balance '-5.00': Invalid decimal: unknown character"},
      {":62F:C2301", "MT940 balance too short: C2301"},
      {":60F:C230101EUR", "Invalid balance '': Invalid decimal: empty"},
      // Without its currency a balance's first digits would be read as one.
      {":62M:C020315105000,00", "MT940 balance without currency: :62M:C020315105000,00"},
      // Multi-byte characters inside the fixed-width parts fail the line, whole characters quoted.
      {":61:2301é2C15,00NMSCNONREF", "Invalid date in :61:: 2301é2"},
      {":60F:C2301€EUR12", "Invalid balance 'C2301€EUR12': Invalid decimal: unknown character"},
  };
  for (const auto& [text, message] : cases) {
    auto file = parse_mt940(std::string(":25:NL01\n:61:230101C1,00NMSCNONREF\n") + std::string(text) + "\n");
    ASSERT_FALSE(file) << text;
    EXPECT_EQ(file.error().text(), message) << text;
  }
}

TEST(Mt940, BlocksAndAccounts) {
  // Without ":20:", a second ":25:" still starts a statement of its own.
  auto joined = parse_mt940(
      ":25:0417164300\n:60F:C230101EUR1,00\n:61:230102C1,00NMSCNONREF\n"
      ":25:NL02INGB0001234567EUR\n:60F:C230101EUR2,00\n:61:230103D2,00NMSCNONREF\n");
  ASSERT_TRUE(joined);
  EXPECT_EQ(figures_of(*joined),
            (std::vector<std::string>{"0417164300 open 1.00 close - n 1 C 1.00 D 0 unknown",
                                      "NL02INGB0001234567 open 2.00 close - n 1 C 0 D 2.00 unknown"}));

  // Two enveloped messages: two statements; the trailer after "-}" is ignored.
  auto enveloped = parse_mt940(
      "{1:F01X}{2:I940X}{4:\n:25:0417164300\n:61:230102C1,00NMSCNONREF\n-}{5:{CHK:1}}"
      "{1:F01X}{4:\n:25:NL02\n:86:no entry yet\n-}\n:61:garbage after trailer\n");
  ASSERT_TRUE(enveloped) << enveloped.error().message();
  ASSERT_EQ(enveloped->statements.size(), 2u);
  EXPECT_EQ(enveloped->statements[0].account_iban, "0417164300");
  EXPECT_EQ(enveloped->statements[1].account_iban, "NL02");
  EXPECT_TRUE(enveloped->statements[1].entries.empty());
  EXPECT_FALSE(enveloped->statements[1].from_date);

  auto untagged = parse_mt940("just some text\nno tags here\n");
  ASSERT_TRUE(untagged);
  EXPECT_TRUE(untagged->statements.empty());
}

// The account is ":25:" without the currency some banks write straight after it; the statement's
// currency is that of its balances, else that one.
TEST(Mt940, AccountAndCurrency) {
  struct Case {
    std::string_view lines;
    std::string_view account;
    std::string_view currency;
  };
  const Case cases[] = {
      {":25:NL91ABNA0417164300EUR\n", "NL91ABNA0417164300", "EUR"},
      {":25:0417164300USD\n:60F:C230101USD1,00\n", "0417164300", "USD"},
      {":25:NL91ABNA0417164300\n:60F:C230101GBP1,00\n", "NL91ABNA0417164300", "GBP"},
      {":25:ABNANL2A/0417164300\n", "ABNANL2A/0417164300", "EUR"},
      {":25:EUR0417164300\n", "EUR0417164300", "EUR"},
      {":25:DE89370400440532013000 EUR\n", "DE89370400440532013000", "EUR"},
  };
  for (const Case& c : cases) {
    auto file = parse_mt940(":20:X\n" + std::string(c.lines) + ":61:230102C1,00NTRFNONREF\n");
    ASSERT_TRUE(file) << c.lines;
    ASSERT_EQ(file->statements.size(), 1u) << c.lines;
    EXPECT_EQ(file->statements[0].account_iban, c.account) << c.lines;
    EXPECT_EQ(file->statements[0].currency, c.currency) << c.lines;
  }
}

// A coded field ends where the next code word starts, on the same line or a later one.
TEST(Mt940, ContinuationLinesForNameAndIban) {
  EXPECT_EQ(only_entry(":61:230102C1,00NMSCNONREF\nx/IBAN/NL12RABO0123456789/BIC/RABONL2U\n").entry.counterparty_iban,
            "NL12RABO0123456789");
  auto [file, named] = only_entry(":61:230102C1,00NMSCNONREF\n:86:omschrijving\n/NAME/Klant A/REMI/factuur 12\n");
  EXPECT_EQ(named.counterparty_name, "Klant A");
  EXPECT_EQ(named.description, "factuur 12");
}

// Every layout banks write reads as one statement per message, each on its own account with its own
// balances (signed by their mark) and entries. The files are written from the format's rules: a
// message is ":20:" reference, ":25:" account, ":28C:" number, ":60F:"/":60M:" opening balance,
// ":61:"/":86:" lines, ":62F:"/":62M:" closing balance; some banks wrap each message in a SWIFT
// envelope, others write header lines before it.
TEST(Mt940, EveryLayoutReadsEachStatementOnItsOwnAccount) {
  auto message = [](std::string_view reference, std::string_view account, std::string_view opening,
                    std::string_view lines, std::string_view closing) {
    return fmt::format(":20:{}\r\n:25:{}\r\n:28C:1/1\r\n:60F:{}\r\n{}:62F:{}\r\n", reference, account, opening, lines,
                       closing);
  };
  const std::string first = message("TRIODOS1", "NL12TRIO0123456789", "C230101EUR100,00",
                                    ":61:230102C50,00NTRFNONREF\r\n:86:Huur\r\n", "C230102EUR150,00");
  const std::string second = message("TRIODOS2", "NL34TRIO0987654321", "D230101EUR10,00",
                                     ":61:230103D5,00NTRFNONREF\r\n:86:Kosten\r\n"
                                     ":61:230103C2,50NTRFNONREF\r\n:86:Rente\r\n",
                                     "D230103EUR12,50");
  const std::string kFirst = "NL12TRIO0123456789 open 100.00 close 150.00 n 1 C 50.00 D 0 balanced";
  const std::string kSecond = "NL34TRIO0987654321 open -10.00 close -12.50 n 2 C 2.50 D 5.00 balanced";
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"enveloped, one account", "{1:F01TRIONL2UAXXX0000000000}{2:O940}{4:\r\n" + first + "-}", {kFirst}},
      {"enveloped, two accounts",
       "{1:F01X}{2:O940}{4:\r\n" + first + "-}{5:}\r\n{1:F01X}{2:O940}{4:\r\n" + second + "-}",
       {kFirst, kSecond}},
      {"two accounts without envelope", first + "-\r\n" + second + "-\r\n", {kFirst, kSecond}},
      {"ABN AMRO header lines",
       "ABNANL2A\r\n940\r\nABNANL2A\r\n" + first + "-\r\nABNANL2A\r\n940\r\nABNANL2A\r\n" + second,
       {kFirst, kSecond}},
      {"ING header lines",
       "0000 01INGBNL2AXXXX00001\r\n0000 01INGBNL2AXXXX00001\r\n940 00\r\n" + first + second,
       {kFirst, kSecond}},
      {"Rabobank :940: header", ":940:\r\n" + first + second, {kFirst, kSecond}},
      {"one account in two messages (intermediate balances)",
       ":20:M1\r\n:25:NL12TRIO0123456789\r\n:28C:1/1\r\n:60F:C230101EUR100,00\r\n:61:230102C50,00NTRFNONREF\r\n"
       ":62M:C230102EUR150,00\r\n:20:M2\r\n:25:NL12TRIO0123456789\r\n:28C:1/2\r\n:60M:C230102EUR150,00\r\n"
       ":61:230103D30,00NTRFNONREF\r\n:62F:C230103EUR120,00\r\n",
       {kFirst, "NL12TRIO0123456789 open 150.00 close 120.00 n 1 C 0 D 30.00 balanced"}},
      {"lower-case marks",
       message("ABN", "NL05ABNA0123456789", "c120511EUR5,01", ":61:1205120514d1,01N946NONREF\r\n:86:Kosten\r\n",
               "C120514EUR4,00"),
       {"NL05ABNA0123456789 open 5.01 close 4.00 n 1 C 0 D 1.01 balanced"}},
      {"overdrawn",
       message("SNS", "NL06SNSB0123456789", "C140219EUR0,91", ":61:140220D1,00NTRFNONREF\r\n", "D140220EUR0,09"),
       {"NL06SNSB0123456789 open 0.91 close -0.09 n 1 C 0 D 1.00 balanced"}},
      {"a file that misses a line",
       message("GAP", "NL12TRIO0123456789", "C230101EUR100,00", ":61:230102C50,00NTRFNONREF\r\n", "C230102EUR175,00"),
       {"NL12TRIO0123456789 open 100.00 close 175.00 n 1 C 50.00 D 0 unbalanced"}},
      {"no balances",
       ":20:X\r\n:25:NL01\r\n:61:230102C1,00NTRFNONREF\r\n",
       {"NL01 open - close - n 1 C 1.00 D 0 unknown"}},
  };
  for (const Case& c : cases) {
    auto file = parse_mt940(c.text);
    ASSERT_TRUE(file) << c.name << ": " << file.error().message();
    EXPECT_EQ(figures_of(*file), c.statements) << c.name;
  }
}

// Each statement's entries are its own: the header lines and message ends between statements
// never become a detail of the last entry before them.
TEST(Mt940, EntriesStayWithTheirStatement) {
  auto file = parse_mt940(
      ":20:A\n:25:NL01\n:61:230102C1,00NTRFNONREF\n:86:eerste\n:62F:C230102EUR1,00\n-\nABNANL2A\n940\n"
      ":20:B\n:25:NL02\n:61:230103D2,00NTRFNONREF\n:86:tweede\n");
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_EQ(file->statements.size(), 2u);
  ASSERT_EQ(file->statements[0].entries.size(), 1u);
  EXPECT_EQ(file->statements[0].entries[0].description, "eerste");
  EXPECT_EQ(file->statements[0].entries[0].counterparty_name, std::nullopt);
  ASSERT_EQ(file->statements[1].entries.size(), 1u);
  EXPECT_EQ(file->statements[1].entries[0].description, "tweede");
  EXPECT_EQ(format_date(*file->statements[1].from_date), "2023-01-03");
}

}  // namespace
}  // namespace mendavor::bank
