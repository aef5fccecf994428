// The MT940 reader on small statements written for these tests.
#include "bank/mt940.h"

#include <gtest/gtest.h>

#include "read_entries.h"

namespace mendavor::bank {
namespace {

std::string text_of(const Date& date) { return format_date(date); }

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
  EXPECT_EQ(s.closing_balance.to_string(), "1149.06");  // the mark D does not sign it
  EXPECT_EQ(text_of(*s.from_date), "2023-01-02");
  EXPECT_EQ(text_of(*s.to_date), "2023-01-03");
  ASSERT_EQ(s.entries.size(), 2u);
  const BankEntry& first = s.entries[0];
  EXPECT_EQ(text_of(first.date), "2023-01-02");
  EXPECT_EQ(first.amount.to_string(), "100.50");
  EXPECT_EQ(first.credit_debit, CreditDebit::Debit);
  EXPECT_EQ(first.reference, "B3A0001");
  EXPECT_EQ(first.description, "Huur januari");
  EXPECT_EQ(first.counterparty_name, "Klant A");  // the second plain line does not replace it
  const BankEntry& second = s.entries[1];
  EXPECT_EQ(second.credit_debit, CreditDebit::Credit);
  EXPECT_EQ(second.amount.to_string(), "15.00");
  EXPECT_EQ(second.reference, std::nullopt);
  EXPECT_EQ(second.counterparty_iban, "NL12RABO0123456789/BIC/RABONL2U");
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

TEST(Mt940, FaultsEndTheWholeFileWithTheirMessage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {":61:2301", "MT940 :61: line too short: 2301"},
      {":61:230230C15,00NMSCNONREF", "Invalid date in :61:: 230230"},
      {":61:2301X2X15,00NMSCNONREF", "No C/D indicator in :61:: 2301X2X15,00NMSCNONREF"},
      {":61:230102C1.2.3NMSCNONREF", "Invalid amount '1.2.3': Invalid decimal: two decimal points"},
      // The mark carries the side; an amount with a sign of its own is refused, never stored signed.
      {":61:230102D-0,52NTRFNONREF", "Invalid amount '-0.52': Invalid decimal: unknown character"},
      {":60F:C230101EUR-5,00", "Invalid balance '-5.00': Invalid decimal: unknown character"},
      {":62F:C2301", "MT940 balance too short: C2301"},
      {":60F:C230101EUR", "Invalid balance '': Invalid decimal: empty"},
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
  // Without "{4:" the whole text is one statement, the last account and balances winning.
  auto joined = parse_mt940(
      ":25:0417164300\n:60F:C230101EUR1,00\n:61:230102C1,00NMSCNONREF\n"
      ":25:NL02INGB0001234567EUR\n:60F:C230101EUR2,00\n:61:230103D2,00NMSCNONREF\n");
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->statements.size(), 1u);
  EXPECT_EQ(joined->statements[0].account_iban, "NL02INGB0001234567");
  EXPECT_EQ(joined->statements[0].opening_balance.to_string(), "2.00");
  EXPECT_EQ(joined->statements[0].entries.size(), 2u);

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

TEST(Mt940, ContinuationLinesForNameAndIban) {
  EXPECT_EQ(only_entry(":61:230102C1,00NMSCNONREF\nx/IBAN/NL12RABO0123456789/BIC/RABONL2U\n").entry.counterparty_iban,
            "NL12RABO0123456789");
  auto [file, named] = only_entry(":61:230102C1,00NMSCNONREF\n:86:omschrijving\n/NAME/Klant A/REMI/factuur 12\n");
  EXPECT_EQ(named.counterparty_name, "Klant A/REMI/factuur 12");
  EXPECT_EQ(named.description, "omschrijving");
}

}  // namespace
}  // namespace mendavor::bank
