// The CSV statement reader and its line splitter on small files written for these tests.
#include "bank/csv_bank.h"

#include <gtest/gtest.h>

#include "read_entries.h"

namespace mendavor::bank {
namespace {

ReadEntries entries_of(std::string_view text, const CsvColumnMapping& mapping = {}) {
  auto file = parse_csv_bank(std::string(text), mapping, "NL91ABNA0417164300");
  EXPECT_TRUE(file) << (file ? "" : file.error().text());
  if (!file) return {};
  EXPECT_EQ(file->source_format, SourceFormat::Csv);
  EXPECT_EQ(file->statements.size(), 1u);
  return {std::move(*file)};
}

std::string import_error(std::string_view text, const CsvColumnMapping& mapping = {}) {
  auto file = parse_csv_bank(std::string(text), mapping, "");
  if (file) return "(read without error)";
  EXPECT_EQ(file.error().kind(), DomainError::Kind::Import);
  return file.error().text();
}

TEST(CsvBank, DefaultMappingReadsSignedAmountsAndOptionalColumns) {
  auto entries = entries_of("datum,bedrag,omschrijving\r\n2024-01-15,-12.50,Coffee\r\n2024-01-14,1234,56,Huur,,x\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(format_date(entries[0].date), "2024-01-15");
  EXPECT_EQ(entries[0].amount.to_string(), "12.50");
  EXPECT_EQ(entries[0].credit_debit, CreditDebit::Debit);
  EXPECT_EQ(entries[0].description, "Coffee");
  EXPECT_FALSE(entries[0].counterparty_name);  // columns 3 and 4 lie beyond the line
  EXPECT_FALSE(entries[0].counterparty_iban);
  // An unquoted decimal comma splits like any separator; column 4 is empty, so absent.
  EXPECT_EQ(entries[1].amount.to_string(), "1234");
  EXPECT_EQ(entries[1].description, "56");
  EXPECT_EQ(entries[1].counterparty_name, "Huur");
  EXPECT_EQ(entries[1].counterparty_iban, std::nullopt);
}

TEST(CsvBank, QuotedFieldsKeepTheSeparatorAndLaterColumnsInPlace) {
  // The fault this guards: a comma inside quotes used to split, shifting the amount and name.
  auto entries = entries_of("h\n2024-03-01,\"1234,56\",\"Huur, maart\",\"Verhuur \"\"De Hoek\"\"\",NL02\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].amount.to_string(), "1234.56");
  EXPECT_EQ(entries[0].description, "Huur, maart");
  EXPECT_EQ(entries[0].counterparty_name, "Verhuur \"De Hoek\"");
  EXPECT_EQ(entries[0].counterparty_iban, "NL02");
}

TEST(CsvBank, SplitterTable) {
  struct Case {
    std::string_view line;
    char delimiter;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,,b,", ',', {"a", "", "b", ""}},
      {" \"x\" ; y ", ';', {"x", "y"}},
      {"\"\"x\"\",b", ',', {"x", "b"}},      // two quotes at each end all go
      {"a\"b\"c,d", ',', {"a\"b\"c", "d"}},  // quotes inside a value stay
      {"\"a;b\";\"c\"\"d\"", ';', {"a;b", "c\"d"}},
      {"\"open,never closed", ',', {"open,never closed"}},
      {"1\t\t3", '\t', {"1", "", "3"}},
  };
  std::vector<std::string> fields;
  for (const Case& c : cases) {
    split_csv_line(c.line, c.delimiter, fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

TEST(CsvBank, SideFromAMarkColumnWhenAmountsAreUnsigned) {
  CsvColumnMapping mapping;
  mapping.delimiter = ';';
  mapping.amount_is_signed = false;
  mapping.credit_debit_column = 3;
  const std::pair<std::string_view, CreditDebit> marks[] = {
      {"Af", CreditDebit::Debit},    {"af", CreditDebit::Debit},     {"D", CreditDebit::Debit},
      {"Debet", CreditDebit::Debit}, {"debet", CreditDebit::Debit},  {"Bij", CreditDebit::Credit},
      {"d", CreditDebit::Credit},    {"DEBET", CreditDebit::Credit}, {"", CreditDebit::Credit},
  };
  for (const auto& [mark, side] : marks) {
    auto entries = entries_of("h\n2024-01-01;-5,00;x;" + std::string(mark) + "\n", mapping);
    ASSERT_EQ(entries.size(), 1u) << mark;
    EXPECT_EQ(entries[0].credit_debit, side) << mark;
    EXPECT_EQ(entries[0].amount.to_string(), "5.00") << mark;
  }
  EXPECT_EQ(entries_of("h\n2024-01-01,0.00,x\n").at(0).credit_debit, CreditDebit::Credit);
}

TEST(CsvBank, FaultsNameTheLineCountingHeaderAndBlankLines) {
  CsvColumnMapping far;
  far.description_column = static_cast<std::uint64_t>(-1);
  const std::pair<std::string, std::string> cases[] = {
      {import_error("h\n2024-01-15,1,a\n\n\nbad,1,a\n"),
       "Line 5: invalid date 'bad': input contains invalid characters"},
      {import_error("h\n2024-01-15,1.234,56,a\n2024-01-15,\"1.234,56\",a\n"),
       "Line 3: invalid amount '1.234.56': Invalid decimal: two decimal points"},
      {import_error("h\n2024-01-15,12 EUR,a\n"), "Line 2: invalid amount '12 EUR': Invalid decimal: unknown character"},
      {import_error("h\n2024-01-15\n"), "Line 2: column 1 not found"},
      {import_error("h\n2024-01-15,1,a\n", far), "Line 2: column 18446744073709551615 not found"},
      {import_error("h\n2024-01-15,99999999999999999999999999999999,a\n"),
       "Line 2: invalid amount '99999999999999999999999999999999': Invalid decimal: overflow from too many digits"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(CsvBank, DatesReadAlikeWhetherOrNotTheyFillThePatternsFixedWidths) {
  // Texts that fill every place of the pattern take a quick path; the rest, and every fault, go
  // through the general pattern reader. Both must give the same date or the same reason.
  struct Case {
    std::string_view format;
    std::string_view text;
    std::string_view want;  // the date, or the fault's text
  };
  const Case cases[] = {
      {"%Y-%m-%d", "2024-01-05", "2024-01-05"},
      {"%Y-%m-%d", "2024-1-5", "2024-01-05"},
      {"%d-%m-%Y", "5-1-2024", "2024-01-05"},
      {"%d.%m.%Y", "29.02.2024", "2024-02-29"},
      {"%Y%m%d", "20240105", "2024-01-05"},
      {"%m/%d/%Y", "01/05/2024", "2024-01-05"},
      {"%Y-%m-%d", "2024-02-30", "Line 2: invalid date '2024-02-30': input is out of range"},
      {"%Y-%m-%d", "2024-13-01", "Line 2: invalid date '2024-13-01': input is out of range"},
      {"%Y-%m-%d", "2024/01/05", "Line 2: invalid date '2024/01/05': input contains invalid characters"},
      {"%Y%m%d", "202401051", "Line 2: invalid date '202401051': trailing input"},
  };
  for (const Case& c : cases) {
    CsvColumnMapping mapping;
    mapping.date_format = std::string(c.format);
    std::string text = "h\n" + std::string(c.text) + ",1,a\n";
    auto file = parse_csv_bank(text, mapping, "");
    std::string got = file ? format_date(file->statements.at(0).entries.at(0).date) : file.error().text();
    EXPECT_EQ(got, c.want) << c.format << " " << c.text;
  }
}

TEST(CsvBank, AmountsReadAlikeOnTheQuickAndTheGeneralPath) {
  // Up to 19 digits with one "," or "." take a quick path; longer amounts, underscores and every
  // fault go through the general decimal reader. Both must give the same value, side and reason.
  struct Case {
    std::string_view text;
    std::string_view want;  // amount and side, or the fault's text
  };
  const Case cases[] = {
      {"1234,56", "1234.56 C"},
      {"-12,5", "12.5 D"},
      {"+7", "7 C"},
      {"-0,00", "0.00 C"},
      {",5", "0.5 C"},
      {"5,", "5 C"},
      {"1234567890123456789", "1234567890123456789 C"},
      {"-1234567890,123456789", "1234567890.123456789 D"},
      {"12345678901234567890", "12345678901234567890 C"},
      {"-1_000,5", "1000.5 D"},
      {"1,2,3", "Line 2: invalid amount '1.2.3': Invalid decimal: two decimal points"},
      {"-", "Line 2: invalid amount '-': Invalid decimal: no digits found"},
      {"--1", "Line 2: invalid amount '--1': Invalid decimal: unknown character"},
  };
  CsvColumnMapping mapping;
  mapping.delimiter = ';';
  for (const Case& c : cases) {
    auto file = parse_csv_bank("h\n2024-01-05;" + std::string(c.text) + ";a\n", mapping, "");
    std::string got = file ? file->statements.at(0).entries.at(0).amount.to_string() +
                                 (file->statements[0].entries[0].credit_debit == CreditDebit::Debit ? " D" : " C")
                           : file.error().text();
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(CsvBank, ALineThatIsNoDataIsReportedAndAHeaderThatIsDataIsKept) {
  // The header line reads as data here: it is the file's first payment, not a header.
  auto file = parse_csv_bank("2024-01-14,-25.00,Koffie\n2024-01-15,1,a\nTotaal,,\n\n2024-01-16,-2,b\n", {}, "");
  ASSERT_TRUE(file) << file.error().text();
  const auto& entries = file->statements.at(0).entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].amount.to_string(), "25.00");
  ASSERT_EQ(file->skipped_lines.size(), 1u);
  EXPECT_EQ(file->skipped_lines[0].line, 3u);
  EXPECT_EQ(file->skipped_lines[0].reason, "Line 3: invalid date 'Totaal': input contains invalid characters");
  // A line whose date reads but whose amount does not is a faulty payment, not a header.
  EXPECT_EQ(import_error("h\n2024-01-15,x,a\n"), "Line 2: invalid amount 'x': Invalid decimal: unknown character");
}

TEST(CsvBank, PreambleSeparatorAndColumnsFollowTheFile) {
  CsvColumnMapping mapping;
  mapping.skip_lines = 2;
  mapping.detect_delimiter = true;
  mapping.either_decimal_mark = true;
  mapping.amount_column = 5;  // where the header's names do not say otherwise
  mapping.column_names = "date=Date;amount=Amount;description=Description;counterparty_name=Name;reference=Kenmerk";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"EXPORT;;;\nrekening NL01\nDescription;Date;Amount;Name\nHuur;2024-01-05;-1.500,00;Verhuur B\n",
       "Huur 1500.00 D Verhuur B"},
      {"x\ny\n\"Date\",\"Amount\",\"Name\",\"Description\"\n\"2024-01-05\",\"1,500.00\",\"Klant A\",\"Factuur\"\n",
       "Factuur 1500.00 C Klant A"},
  };
  for (const auto& [text, want] : cases) {
    auto entries = entries_of(text, mapping);
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(fmt::format("{} {} {} {}", entries[0].description, entries[0].amount.to_string(),
                          entries[0].credit_debit == CreditDebit::Debit ? "D" : "C",
                          entries[0].counterparty_name.value_or("-")),
              want);
    EXPECT_FALSE(entries[0].reference);  // the header has no such name: column stays unmapped
  }
}

TEST(CsvBank, AmountsInEitherNotation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"-1.500,00", "1500.00 D"}, {"-1500.00", "1500.00 D"},  {"1,234,567.5", "1234567.5 C"},
      {"+100,00", "100.00 C"},    {"1.234.567", "1234567 C"}, {"12,5", "12.5 C"},
  };
  CsvColumnMapping mapping;
  mapping.delimiter = ';';
  mapping.either_decimal_mark = true;
  for (const auto& [text, want] : cases) {
    auto entries = entries_of("h\n2024-01-05;" + std::string(text) + ";a\n", mapping);
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0].amount.to_string() + (entries[0].credit_debit == CreditDebit::Debit ? " D" : " C"), want);
  }
}

TEST(CsvBank, AFileOfMoreEntriesThanTheLimitIsRefused) {
  std::string text = "h\n";
  for (std::size_t i = 0; i <= kMaxFileEntries; ++i) text += "2024-01-01,1,a\n";
  EXPECT_EQ(import_error(text), kTooManyEntries);
}

// A newest-first export covers the same days as an oldest-first one.
TEST(CsvBank, EmptyFilesAndTheEarliestAndLatestDates) {
  for (std::string_view text : {"", "only a header\n"}) {
    auto file = parse_csv_bank(std::string(text), {}, "");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->statements.at(0).entries.empty());
    EXPECT_FALSE(file->statements[0].from_date);
  }
  CsvColumnMapping dutch;
  dutch.date_format = "%d-%m-%Y";
  auto file = parse_csv_bank("h\n31-01-2024,1,b\n01-02-2024,1,c\n01-01-2024,1,a\n", dutch, "NL01");
  ASSERT_TRUE(file);
  EXPECT_EQ(format_date(*file->statements[0].from_date), "2024-01-01");
  EXPECT_EQ(format_date(*file->statements[0].to_date), "2024-02-01");
  EXPECT_EQ(file->statements[0].account_iban, "NL01");
}

}  // namespace
}  // namespace mendavor::bank
