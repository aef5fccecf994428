// Receipt field rules, as tables of texts and the fields they must give.
#include "json_writer.h"
#include "receipt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pirvo {
namespace {

std::optional<std::string> text_of(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->to_string();
}

TEST(ParseReceiptTest, Dates) {
  struct Case {
    std::string text;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"Datum 05-03-2024", "2024-03-05"},
      {"5.3.24", "2024-03-05"},
      {"2024-03-05", "2024-03-05"},
      {"2024/03/05", std::nullopt},
      {"31-02-2024 en 07/08/2023", "2023-08-07"},  // invalid date passed over, scan goes on
      {"01-01-1969", std::nullopt},
      {"01-01-2101", std::nullopt},
      {"29-02-2024", "2024-02-29"},
      {"29-02-2023", std::nullopt},
      {"bon 12 van 03-04-2022 betaald 05-06-2023", "2022-04-03"},  // the first valid date wins
      {"05-03.2024", std::nullopt},                                // separators must match
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_receipt(c.text).date, c.date) << c.text;
  // A run of three digits is read as a day of two digits followed by a digit, not a separator:
  // no date there, and the scan goes on after the whole run.
  EXPECT_EQ(parse_receipt("123-04-2024").date, std::nullopt);
}

TEST(ParseReceiptTest, AmountsInALine) {
  struct Case {
    std::string line;
    std::optional<std::string> amount;
  };
  const Case cases[] = {
      {"1.234,56", "1234.56"},   {"1,234.56", "1234.56"}, {"12,5", std::nullopt},
      {"1.234", std::nullopt},   {"-12,50", "-12.50"},    {"12.05.2024", std::nullopt},
      {"12:30", std::nullopt},   {"Totaal 24,20", "24.20"}, {"3,10 en 4,20", "4.20"},
      {"1-2,50", std::nullopt},  {"ab", std::nullopt},    {"0,5", std::nullopt},
      {"1.000.000,00", "1000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(last_amount_in_line(c.line)), c.amount) << c.line;
}

TEST(ParseReceiptTest, VatRateAndAmount) {
  struct Case {
    std::string text;
    std::optional<int> rate;
    std::optional<std::string> amount;
  };
  const Case cases[] = {
      {"BTW 21% 3,47", 21, "3.47"},
      {"BTW 9,0%", 0, std::nullopt},
      {"BTW 35%", std::nullopt, std::nullopt},
      {"VAT 21 % 1,00", 21, "1.00"},
      {"btw 300% 9% 1,00", 9, "1.00"},  // too large for a rate: scanning goes on
      {"Tax 6%\nBTW 21% 2,10", 21, "2.10"},
      {"BTW 21% 2,10\nB.T.W. hoog", 21, "2.10"},  // a later line without values keeps them
      {"Totaal 10,00", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ParsedReceipt parsed = parse_receipt(c.text);
    EXPECT_EQ(parsed.vat_rate ? std::optional<int>(*parsed.vat_rate) : std::nullopt, c.rate) << c.text;
    EXPECT_EQ(text_of(parsed.vat_amount), c.amount) << c.text;
  }
}

TEST(ParseReceiptTest, TotalAndSubtotal) {
  struct Case {
    std::string text;
    std::optional<std::string> total;
    std::optional<std::string> subtotal;
  };
  const Case cases[] = {
      {"Totaal 24,20\nTe betalen 25,00", "25.00", std::nullopt},
      {"Brood 3,10\nKaas 12,40\nBTW 9% 12,40", "3.10", std::nullopt},  // largest, VAT amount left out
      {"Subtotaal 99,00\nBrood 3,10", "3.10", std::nullopt},          // subtotal lines count for nothing
      {"Totaal incl. BTW 24,20", std::nullopt, std::nullopt},          // only a VAT line
      {"Total incl. tax 24,20", "24.20", std::nullopt},                 // tax is VAT only in the VAT pass
      {"Total 24.20\nVAT 4.20", "24.20", "20.00"},
      {"Total 4.20\nVAT 24.20", "4.20", std::nullopt},
      {"BTW 9% 2,00\nTotaal 24,20", "24.20", "22.20"},
      {"Bedrag 7,50\nwisselgeld 20,00", "7.50", std::nullopt},
      {"x total 5,00\nitem 8,00", "8.00", std::nullopt},  // "total" must open the line
  };
  for (const Case& c : cases) {
    ParsedReceipt parsed = parse_receipt(c.text);
    EXPECT_EQ(text_of(parsed.total), c.total) << c.text;
    EXPECT_EQ(text_of(parsed.subtotal), c.subtotal) << c.text;
  }
}

TEST(ParseReceiptTest, Supplier) {
  struct Case {
    std::string text;
    std::optional<std::string> supplier;
  };
  const Case cases[] = {
      {"\n12345\n  Bakkerij De Molen  \nTotaal 1,00", "Bakkerij De Molen"},
      {"AB 12\nTel 0201234567\nCafé Zürich", "Café Zürich"},
      {"Öl\nÄÖÜ", "ÄÖÜ"},  // non-ASCII letters count as letters
      {"\u00a0Winkel\u00a0", "Winkel"},  // Unicode white space is trimmed
      {"123\n45 67", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_receipt(c.text).supplier_guess, c.supplier) << c.text;
}

TEST(ParseReceiptTest, WholeReceiptAndItsJson) {
  const std::string text = "Bakkerij De Molen\r\nDatum 05-03-2024\r\nBTW 9% 2,00\r\nTotaal 24,20\r\n";
  ParsedReceipt parsed = parse_receipt(text);
  JsonWriter out;
  write_parsed_receipt(out, parsed);
  EXPECT_EQ(out.text(),
            "{\"date\":\"2024-03-05\",\"total\":\"24.20\",\"vat_amount\":\"2.00\",\"vat_rate\":9,"
            "\"subtotal\":\"22.20\",\"supplier_guess\":\"Bakkerij De Molen\","
            "\"raw_text\":\"Bakkerij De Molen\\r\\nDatum 05-03-2024\\r\\nBTW 9% 2,00\\r\\nTotaal 24,20\\r\\n\"}");

  JsonWriter empty;
  write_parsed_receipt(empty, parse_receipt(""));
  EXPECT_EQ(empty.text(),
            "{\"date\":null,\"total\":null,\"vat_amount\":null,\"vat_rate\":null,\"subtotal\":null,"
            "\"supplier_guess\":null,\"raw_text\":\"\"}");
}

TEST(DecimalTest, ParseSubtractCompareAndText) {
  EXPECT_EQ(Decimal::parse("12.50")->to_string(), "12.50");
  EXPECT_EQ(Decimal::parse("-0.05")->to_string(), "-0.05");
  EXPECT_EQ(Decimal::parse("7")->to_string(), "7");
  EXPECT_FALSE(Decimal::parse("1-2.00"));
  EXPECT_FALSE(Decimal::parse("1.2.3"));
  EXPECT_FALSE(Decimal::parse("-"));
  EXPECT_FALSE(Decimal::parse("79228162514264337593543950336"));  // 2^96
  EXPECT_TRUE(Decimal::parse("79228162514264337593543950335"));
  EXPECT_EQ(Decimal::parse("24.20")->minus(*Decimal::parse("2.00"))->to_string(), "22.20");
  EXPECT_EQ(Decimal::parse("1.5")->minus(*Decimal::parse("2.25"))->to_string(), "-0.75");
  EXPECT_TRUE(*Decimal::parse("2.10") == *Decimal::parse("2.1"));
  EXPECT_TRUE(*Decimal::parse("-3.00") < *Decimal::parse("-2.99"));
  EXPECT_TRUE(*Decimal::parse("1000.00") > *Decimal::parse("999.99"));
  // A difference beyond 96 bits is no value rather than a wrong one.
  EXPECT_FALSE(Decimal::parse("79228162514264337593543950335")->minus(*Decimal::parse("-1")));
}

}  // namespace
}  // namespace pirvo
