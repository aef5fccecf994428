// The receipt parser on sample receipts: each row a text (lines joined with "\n") and the fields
// it must give.
#include "ocr_client/receipt_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/writer.h"

namespace mendavor::ocr_client {
namespace {

struct ReceiptCase {
  std::string_view name;
  std::string_view text;
  std::optional<std::string> date;
  std::optional<std::string> total;
  std::optional<std::string> vat_amount;
  std::optional<int> vat_rate;
  std::optional<std::string> subtotal;
  std::optional<std::string> supplier;
};

const std::nullopt_t none = std::nullopt;

const ReceiptCase kCases[] = {
    {"bakery", "Bakkerij De Molen\nFiliaal 1234\nDatum: 15-03-2024 14:32\nBrood 2,49\nKaas 5,99\nSubtotaal 8,48\n"
     "BTW 9% 0,70\nTotaal 8,48", "2024-03-15", "8.48", "0.70", 9, "7.78", "Bakkerij De Molen"},
    {"keyword total beats the larger amount", "Koffie 3,50\nTotal 3,00", none, "3.00", none, none, none, "Koffie 3,50"},
    {"total must begin the line", "Koffie 3,50\n  Total 3,00", none, "3.50", none, none, none, "Koffie 3,50"},
    {"a total line with btw is no keyword total", "Totaal incl. BTW 12,10\nBTW 21% 2,10", none, "12.10", "2.10", 21,
     "10.00", "Totaal incl. BTW 12,10"},
    {"tax makes no VAT line for the total", "Total 12,10\nTotal tax 2,10", none, "2.10", "2.10", none, none,
     "Total 12,10"},
    {"amounts equal to the VAT are no total", "Fooi 2,10\nBTW 2,10", none, none, "2.10", none, none, "Fooi 2,10"},
    {"a date is also an amount", "Brood 3,10\n12.03.24", "2024-03-12", "1203.24", none, none, none, "Brood 3,10"},
    {"a rate of 100 is none", "BTW 100% 5,00", none, none, "5.00", none, none, none},
    {"a rate that does not fit is passed over", "BTW 300% 9% 1,00", none, none, "1.00", 9, none, none},
    {"only the digits before the percent sign", "BTW 9,5% 0,48", none, none, "0.48", 5, none, none},
    {"a subtotal line is never the total", "Subtotaal 9,00\nTotaal 8,00", none, "8.00", none, none, none,
     "Subtotaal 9,00"},
    {"a subtotal line still gives the VAT", "Subtotaal excl. btw 7,34", none, none, "7.34", none, none,
     "Subtotaal excl. btw 7,34"},
    {"taxi is a VAT line", "Taxi 25,00\nRit 30,00", none, "30.00", "25.00", none, "5.00", "Taxi 25,00"},
    {"private contains vat", "Private 4,00", none, none, "4.00", none, none, "Private 4,00"},
    {"no subtotal below zero", "Totaal 1,00\nBTW 2,00", none, "1.00", "2.00", none, none, "Totaal 1,00"},
    {"negative amounts", "Retour -12,50", none, "-12.50", none, none, none, "Retour -12,50"},
    {"year-month-day", "Op 2024-1-5 betaald", "2024-01-05", none, none, none, none, "Op 2024-1-5 betaald"},
    {"day first, two-digit year", "1-2-24", "2024-02-01", none, none, none, none, none},
    {"years out of range are passed over", "15/03/1960 en 02/04/2023", "2023-04-02", none, none, none, none, none},
    {"no such day", "31.02.2024 of 01.03.2024", "2024-03-01", none, none, none, none, none},
    {"a long year is cut to four digits", "1.1.20245", "2024-01-01", none, none, none, none, none},
    {"mixed separators and eight digits are no date", "15-03/2024 20240315", none, none, none, none, none, none},
    {"supplier: too few letters or too many digits", "12-03-2024\nAB 12\nBon 1234\nKassa 3", "2024-03-12", none,
     none, none, none, "Kassa 3"},
    {"supplier trimmed, non-ASCII letters count", " \u00a0Caf\u00e9 \u00c9t\u00e9\t", none, none, none, none, none,
     "Caf\u00e9 \u00c9t\u00e9"},
    {"carriage returns", "Winkel\r\nTotaal 5,00\r\n", none, "5.00", none, none, none, "Winkel"},
    {"empty", "", none, none, none, none, none, none},
};

std::optional<std::string> text_of(const std::optional<Decimal>& value) {
  return value ? std::optional<std::string>(value->to_string()) : std::nullopt;
}

TEST(ReceiptParserTest, SampleReceipts) {
  for (const ReceiptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedReceipt parsed = parse_receipt_text(c.text);
    EXPECT_EQ(parsed.raw_text, c.text);
    EXPECT_EQ(parsed.date, c.date);
    EXPECT_EQ(text_of(parsed.total), c.total);
    EXPECT_EQ(text_of(parsed.vat_amount), c.vat_amount);
    EXPECT_EQ(parsed.vat_rate ? std::optional<int>(*parsed.vat_rate) : std::nullopt, c.vat_rate);
    EXPECT_EQ(text_of(parsed.subtotal), c.subtotal);
    EXPECT_EQ(parsed.supplier_guess, c.supplier);
  }
}

TEST(ReceiptParserTest, LastAmountInLine) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"12,50", "12.50"},     {"1.234,56", "1234.56"}, {"1,234.56", "1234.56"}, {"-12,50", "-12.50"},
      {"EUR12,50", "12.50"},  {"1 234,56", "234.56"},  {"12,5", none},          {"12,505", none},
      {"12.345", none},       {"12,50-", none},        {"1-2,50", none},        {"01.05.24", "105.24"},
      {"15-03-2024", none},   {"3,00 en 4,00", "4.00"}, {"4,00 en 1-2,50", "4.00"},
      {"99999999999999999999999999999999,00", none},
  };
  for (const auto& [line, amount] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(text_of(last_amount_in_line(line)), amount);
  }
}

TEST(ReceiptParserTest, ReadDigitRun) {
  auto run = read_digit_run("ab12345", 2, 2, 4);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->value, 1234u);
  EXPECT_EQ(run->end, 6u);
  EXPECT_FALSE(read_digit_run("a1b", 1, 2, 4));
  EXPECT_FALSE(read_digit_run("12", 2, 1, 2));
}

TEST(ReceiptParserTest, JsonMembersWriteAmountsAsTextAndAbsentFieldsAsNull) {
  json::Writer w;
  w.begin_object();
  write_receipt_members(w, parse_receipt_text("Winkel\nBTW 21% 0105,24\nTotaal 01.05.24"));
  w.end_object();
  EXPECT_EQ(std::move(w).take(),
            R"({"date":"2024-05-01","total":"105.24","vat_amount":"105.24","vat_rate":21,"subtotal":null,)"
            R"("supplier_guess":"Winkel","raw_text":"Winkel\nBTW 21% 0105,24\nTotaal 01.05.24"})");
}

}  // namespace
}  // namespace mendavor::ocr_client
