// Receipt field rules, as tables of texts and the fields they must give.
#include "receipt.h"
#include "json_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pirvo {
namespace {

std::optional<std::string> text_of(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->to_string();
}

// The credit-note cases both receipt parsers read (tests/fixtures/ocr/credit_notes.txt): a name,
// the expected fields by name ("none" for an empty one) and the text.
struct SharedCase {
  std::string name;
  std::map<std::string, std::string> fields;
  std::string text;
};

std::vector<SharedCase> read_shared_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<SharedCase> cases;
  bool in_text = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("== ")) {
      cases.push_back({line.substr(3), {}, {}});
      in_text = false;
    } else if (cases.empty() || (!in_text && (line.empty() || line.starts_with("#")))) {
      continue;
    } else if (!in_text && line == "--") {
      in_text = true;
    } else if (!in_text) {
      const std::size_t colon = line.find(": ");
      cases.back().fields[line.substr(0, colon)] = line.substr(colon + 2);
    } else {
      cases.back().text += cases.back().text.empty() ? line : "\n" + line;
    }
  }
  return cases;
}

std::string shown(const std::optional<std::string>& value) {
  return value.value_or("none");
}

// A credit note keeps its minus wherever it is printed (before or after the amount, apart from it,
// before or after the currency sign) and where it is not printed at all; both programs' parsers
// read the same table.
TEST(ParseReceiptTest, CreditNotesKeepTheirSign) {
  const std::vector<SharedCase> cases = read_shared_cases(PIRVO_CREDIT_NOTE_CASES);
  ASSERT_GE(cases.size(), 8u);
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedReceipt parsed = parse_receipt(c.text);
    EXPECT_EQ(shown(text_of(parsed.total)), c.fields.at("total"));
    EXPECT_EQ(shown(text_of(parsed.vat_amount)), c.fields.at("vat_amount"));
    EXPECT_EQ(shown(parsed.vat_rate ? std::optional<std::string>(std::to_string(*parsed.vat_rate)) : std::nullopt),
              c.fields.at("vat_rate"));
    EXPECT_EQ(shown(text_of(parsed.subtotal)), c.fields.at("subtotal"));
  }
}

// Every field of a parsed receipt as the shared tables write it ("none" for an empty one).
std::map<std::string, std::string> shown_fields(const ParsedReceipt& parsed) {
  return {{"date", shown(parsed.date)},
          {"total", shown(text_of(parsed.total))},
          {"total_note", shown(parsed.total_note)},
          {"vat_note", shown(parsed.vat_note)},
          {"vat_amount", shown(text_of(parsed.vat_amount))},
          {"vat_rate", parsed.vat_rate ? std::to_string(*parsed.vat_rate) : "none"},
          {"subtotal", shown(text_of(parsed.subtotal))},
          {"supplier_guess", shown(parsed.supplier_guess)}};
}

// A total only where the page confirms it or a label names it, VAT tables read by their columns,
// dot-matrix figures mended only into a valid date or rate: both programs' parsers read the same
// table, and each case names the fields it pins.
TEST(ParseReceiptTest, PageChecksTotalsTablesAndMisreadFigures) {
  const std::vector<SharedCase> cases = read_shared_cases(PIRVO_PAGE_CHECK_CASES);
  ASSERT_GE(cases.size(), 15u);
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> fields = shown_fields(parse_receipt(c.text));
    for (const auto& [field, expected] : c.fields) EXPECT_EQ(fields.at(field), expected) << field;
  }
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
      {"Factuurdatum: 8 maa 2025", "2025-03-08"},                  // "maart" cut to three letters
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
      {"1.234,56", "1234.56"},        {"1,234.56", "1234.56"},      {"12,5", std::nullopt},  {"1.234", std::nullopt},
      {"-12,50", "-12.50"},           {"12.05.2024", std::nullopt}, {"12:30", std::nullopt}, {"Totaal 24,20", "24.20"},
      {"3,10 en 4,20", "4.20"},       {"1-2,50", std::nullopt},     {"ab", std::nullopt},    {"0,5", std::nullopt},
      {"1.000.000,00", "1000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(last_amount_in_line(c.line)), c.amount) << c.line;
  // A till's minus after cents that recognition set apart by a space.
  EXPECT_EQ(text_of(last_amount_in_line("TOTAAL EUR 1.282. 72-")), "-1282.72");
  EXPECT_EQ(text_of(last_amount_in_line("Contant 1,282, 72-")), "-1282.72");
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
      // the label as recognition often misreads it
      {"BIW 21% 3,47", 21, "3.47"},
      {"8TW 9% 1,20", 9, "1.20"},
      {"BTVV 21% 3,47", 21, "3.47"},
      {"BIW-nummer NL123456789B01\nBiw 9% 0,83", 9, "0.83"},
      {"Biwakmuts 9% 2,00", std::nullopt, std::nullopt},  // only whole words are labels
      // a rate line naming base and VAT in any order: the VAT is the rate's share of the other
      {"BTW 21% 21,00 121,00", 21, "21.00"},
      {"BTW 9% 10,00 109,00 0,90", 9, "0.90"},
      // a single-rate VAT table: the heading names the columns, the row only numbers
      {"BTW%  Excl  BTW  Incl\n21%  100,00  21,00  121,00\nTotaal 121,00", 21, "21.00"},
      {"Tarief Grondslag BTW\n9% 45,87 4,13\nPin 50,00", 9, "4.13"},
      {"Tarief Grondslag BTW\n9% 45,87 3,13", std::nullopt, std::nullopt},  // no share of the base
      {"BTW\nKaas\n9% 45,87 4,13", 9, "4.13"},  // a row whose amounts agree with its rate needs no heading
      // a stated VAT total one digit away from rate lines that check against their bases is misread
      {"BTW 21% over 72,62 15,25\nTotaal BTW 45,25", 21, "15.25"},
      {"BTW 21% over 72,62 15,25\nBTW 9% over 10,00 0,90\nTotaal BTW 17,75", 9, "17.75"},  // two digits away
      {"BTW 21% 15,25\nTotaal BTW 45,25", 21, "45.25"},  // a rate line without its base proves nothing
      // a VAT one digit away from the rate's share of the base beside it is that share misread
      {"BTW 9% over 918,39 15,83", 9, "75.83"},
      {"BTW 9% over 918,39 15,88", 9, std::nullopt},  // two digits away: the line denies its VAT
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
      {"Brood 3,10\nKaas 14,40\nBTW 9% 12,40", std::nullopt, std::nullopt},  // the largest amount, confirmed by nothing
      {"Brood 3,10\nKaas 12,40\nBTW 9% 12,40", std::nullopt, std::nullopt},  // nothing left that holds the VAT
      {"Subtotaal 99,00\nBrood 3,10", std::nullopt, std::nullopt},           // subtotal lines are no candidates
      {"Totaal incl. BTW 24,20", "24.20", std::nullopt},                     // the total with its VAT, not a VAT line
      {"Total incl. tax 24,20", "24.20", std::nullopt},
      {"Total 24.20\nVAT 4.20", "24.20", "20.00"},
      {"Total 4.20\nVAT 24.20", std::nullopt, std::nullopt},  // a total is never below the VAT
      {"BTW 9% 2,00\nTotaal 24,20", "24.20", "22.20"},
      {"Bedrag 7,50\nwisselgeld 20,00", "7.50", std::nullopt},
      {"x total 5,00\nitem 8,00", std::nullopt, std::nullopt},    // "total" must open the line
      {"Totaa1 24,20\nWisselgeld 25,80", "24.20", std::nullopt},  // the label as recognition misreads it
      {"TOTAAI EUR 24,20\nPin 24,20", "24.20", std::nullopt},
      {"Tarief Grondslag BTW\n9% 45,87 3,13", std::nullopt, std::nullopt},  // a VAT table's row is no total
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
      {"Öl\nÄÖÜ", "ÄÖÜ"},                // non-ASCII letters count as letters
      {"\u00a0Winkel\u00a0", "Winkel"},  // Unicode white space is trimmed
      {"123\n45 67", std::nullopt},
      // a legal form whose points recognition lost or misread, and one written without points
      {"Ijzerwaren de Groot BV.", "Ijzerwaren de Groot B.V."},
      {"Bakkerij Jansen BY.", "Bakkerij Jansen B.V."},
      {"Bouwmaterialen Meijer V.0.F.", "Bouwmaterialen Meijer V.O.F."},
      {"Kantoorartikelen Jansen VOF.", "Kantoorartikelen Jansen V.O.F."},
      {"Kantoorartikelen Jansen V.0.F,", "Kantoorartikelen Jansen V.O.F."},
      {"Garage Smit BV", "Garage Smit BV"},
      {"Bakkerij Jansen B.V.", "Bakkerij Jansen B.V."},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_receipt(c.text).supplier_guess, c.supplier) << c.text;
}

// Whole receipts and invoices as recognised, and the small layouts the field rules must read.
TEST(ParseReceiptTest, ReceiptsAndInvoices) {
  struct Case {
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
  const Case cases[] = {
      {"supermarket receipt, two rates",
       "*** KASSABON ***\nSupermarkt De Korf\nMarktstraat 12\n1234 AB Utrecht\nTel. 030-1234567\n17-12-2026 14:32\n"
       "Melk halfvol 1,19\nBrood volkoren 2,49\nKaas jong belegen 6,99\nWasmiddel 8,49\nSUBTOTAAL 19,16\n"
       "BTW 9% 0,88\nBTW 21% 1,47\nTOTAAL 19,16\nPIN 19,16",
       "2026-12-17", "19.16", "2.35", 21, "16.81", "Supermarkt De Korf"},
      {"restaurant bill, total before the VAT lines, bases after over",
       "Restaurant De Gouden Lepel\nKerkplein 3, 3511 AB Utrecht\nwww.goudenlepel.nl\nTafel 7   17 dec 2026 21:05\n"
       "2x Soep van de dag 13,00\n1x Biefstuk 24,50\n2x Wijn rood 11,00\n1x Cola 3,20\nTotaal incl. BTW 51,70\n"
       "BTW 9% over 40,70 3,36\nBTW 21% over 11,00 1,91\nBedankt voor uw bezoek!",
       "2026-12-17", "51.70", "5.27", 21, "46.43", "Restaurant De Gouden Lepel"},
      {"A4 invoice with a due date, two rates and a Totaal BTW line",
       "FACTUUR\nInstallatiebedrijf Van Dijk B.V.\nIndustrieweg 45\n3542 AD Utrecht\n"
       "KvK 12345678  BTW NL123456789B01\nUw order van 10-12-2026\nFactuurnummer: 2026-0142\n"
       "Factuurdatum: 17 december 2026\nVervaldatum: 31-12-2026\nOmschrijving Aantal Prijs Bedrag\n"
       "Arbeid monteur 4 55,00 220,00\nMateriaal 1 180,00 180,00\nHandleiding 1 25,00 25,00\n"
       "Subtotaal excl. BTW 425,00\nBTW 21% over 400,00 84,00\nBTW 9% over 25,00 2,25\nTotaal BTW 86,25\n"
       "Totaal incl. BTW 511,25\nTe betalen voor 31-12-2026 op NL91ABNA0417164300",
       "2026-12-17", "511.25", "86.25", 9, "425.00", "Installatiebedrijf Van Dijk B.V."},
      {"English invoice",
       "INVOICE\nNorthwind Design Ltd\n12 Harbour Street, London\nInvoice date: Dec 17, 2026\n"
       "Due date: January 16, 2027\nWeb design 1,200.00\nHosting 12 months 240.00\nSubtotal 1,440.00\n"
       "VAT 21% 302.40\nTotal incl. VAT 1,742.40",
       "2026-12-17", "1742.40", "302.40", 21, "1440.00", "Northwind Design Ltd"},
      // dates with month names, any case, Dutch and English
      {"day month-name year", "Winkel\n17 dec 2026", "2026-12-17", none, none, none, none, "Winkel"},
      {"dashes and a two-digit year", "17-DEC-26", "2026-12-17", none, none, none, none, none},
      {"Dutch names", "1 mei 2026 en 3 mrt. 2026 en 3 okt 2026", "2026-05-01", none, none, none, none, none},
      {"English month first", "Date: September 3 2026", "2026-09-03", none, none, none, none, none},
      {"a word that starts like a month", "17 decor 2026\nmaart 2026", none, none, none, none, none, "maart 2026"},
      {"no 31 November", "31 nov 2026 of 1 sept 2026", "2026-09-01", none, none, none, none, none},
      // due dates and labelled dates
      {"only a due date", "Te betalen voor 31-12-2026\nTotaal 10,00", none, "10.00", none, none, none, "Totaal 10,00"},
      {"due date before the date on one line", "Vervaldatum 31-12-2026 Datum 17-12-2026", "2026-12-17", none, none,
       none, none, none},
      {"uiterlijk and due", "Uiterlijk 31-12-2026\nPayment due 30-12-2026\nBestelling 01-12-2026", "2026-12-01", none,
       none, none, none, none},  // date lines are no names
      {"a Datum line beats an earlier date", "Kassa 3 12-12-2026\nDatum: 17-12-2026", "2026-12-17", none, none, none,
       none, none},
      {"voor elsewhere on the line", "Bedankt voor uw bezoek 17-12-2026", "2026-12-17", none, none, none, none, none},
      // VAT layouts
      {"one rate after the total", "Totaal 12,10\nBTW 21% 2,10", none, "12.10", "2.10", 21, "10.00", "Totaal 12,10"},
      {"one rate before the total", "BTW 21% 2,10\nTotaal 12,10", none, "12.10", "2.10", 21, "10.00", "Totaal 12,10"},
      {"a base alone is no VAT", "BTW 21% over 100,00\nTotaal 121,00", none, "121.00", none, 21, none,
       "BTW 21% over 100,00"},
      {"a repeated rate line counts once", "BTW 9% 0,70\nTotaal 8,48\nBTW 9% 0,70", none, "8.48", "0.70", 9, "7.78",
       "Totaal 8,48"},
      {"Totaal BTW over the rate lines", "BTW 9% 1,00\nBTW 21% 2,00\nBTW totaal 3,50\nTotaal 30,00", none, "30.00",
       "3.50", 21, "26.50", "BTW totaal 3,50"},
      // total layouts
      {"incl. and excl. lines", "Totaal excl. BTW 100,00\nBTW 21% 21,00\nTotaal incl btw 121,00", none, "121.00",
       "21.00", 21, "100.00", "Totaal excl. BTW 100,00"},
      {"excl. after incl.", "Totaal incl. BTW 121,00\nTotaal excl. BTW 100,00\nBTW 21% 21,00", none, "121.00", "21.00",
       21, "100.00", "Totaal incl. BTW 121,00"},
      {"te betalen last", "Totaal 24,20\nTe betalen 25,00", none, "25.00", none, none, none, "Totaal 24,20"},
      {"a keyword total below the VAT is passed over", "Totaal 24,20\nBTW 9% 2,00\nStatiegeld totaal 0,15", none,
       "24.20", "2.00", 9, "22.20", "Totaal 24,20"},
      {"no keywords: the items the VAT confirms", "Koffie 3,50\nAppeltaart 4,25\nBTW 9% 0,64", none, "7.75", "0.64", 9,
       "7.11", "Koffie 3,50"},
      {"a credit note keeps its amount before VAT", "Retour -12,10\nBTW 21% -2,10", none, "-12.10", "-2.10", 21,
       "-10.00", "Retour -12,10"},
      {"VAT amounts read into a column of their own",
       "TOTAAL\nBTW 21% over 220,76\nBTW 9% over 734,13\nTotaal BTW\nEUR 954,89\n38,31\n60,62\n98,93", none, "954.89",
       "98.93", 9, "855.96", "TOTAAL"},
      {"a bare incl. BTW line is the total, with a rate it is the VAT",
       "Brood 2,49\nincl. BTW EUR 8,48\nIncl. BTW 9% 0,70", none, "8.48", "0.70", 9, "7.78", "Brood 2,49"},
      // supplier names
      {"header, web, mail and rule lines", "Factuur\nwww.bakkerbol.nl\ninfo@bakkerbol.nl\n-------\nBakkerij Bol", none,
       none, none, none, none, "Bakkerij Bol"},
      {"an address with a postcode", "1234AB Amsterdam\nDatum 17 dec 2026\nBakkerij Bol", "2026-12-17", none, none,
       none, none, "Bakkerij Bol"},
      {"receipt words", "Receipt\nBon\nKassabonnummer 17\nTel 020 123\nCafe Noord", none, none, none, none, none,
       "Cafe Noord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedReceipt parsed = parse_receipt(c.text);
    EXPECT_EQ(parsed.date, c.date);
    EXPECT_EQ(text_of(parsed.total), c.total);
    EXPECT_EQ(text_of(parsed.vat_amount), c.vat_amount);
    EXPECT_EQ(parsed.vat_rate ? std::optional<int>(*parsed.vat_rate) : std::nullopt, c.vat_rate);
    EXPECT_EQ(text_of(parsed.subtotal), c.subtotal);
    EXPECT_EQ(parsed.supplier_guess, c.supplier);
  }
}

TEST(ParseReceiptTest, WholeReceiptAndItsJson) {
  const std::string text = "Bakkerij De Molen\r\nDatum 05-03-2024\r\nBTW 9% 2,00\r\nTotaal 24,20\r\n";
  ParsedReceipt parsed = parse_receipt(text);
  JsonWriter out;
  write_parsed_receipt(out, parsed);
  EXPECT_EQ(out.text(),
            "{\"date\":\"2024-03-05\",\"total\":\"24.20\",\"vat_amount\":\"2.00\",\"vat_rate\":9,"
            "\"subtotal\":\"22.20\",\"supplier_guess\":\"Bakkerij De Molen\",\"total_note\":null,\"vat_note\":null,"
            "\"raw_text\":\"Bakkerij De Molen\\r\\nDatum 05-03-2024\\r\\nBTW 9% 2,00\\r\\nTotaal 24,20\\r\\n\"}");

  JsonWriter empty;
  write_parsed_receipt(empty, parse_receipt(""));
  EXPECT_EQ(empty.text(),
            "{\"date\":null,\"total\":null,\"vat_amount\":null,\"vat_rate\":null,\"subtotal\":null,"
            "\"supplier_guess\":null,\"total_note\":\"no amount on the page\",\"vat_note\":null,\"raw_text\":\"\"}");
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
  EXPECT_EQ(Decimal::parse("0.88")->plus(*Decimal::parse("1.47"))->to_string(), "2.35");
  EXPECT_EQ(Decimal::parse("-2.10")->abs().to_string(), "2.10");
  EXPECT_EQ(Decimal::parse("734.13")->times_ratio_to_cents(9, 109)->to_string(), "60.62");
  EXPECT_EQ(Decimal::parse("0.5")->times_ratio_to_cents(21, 100)->to_string(), "0.11");  // 0.105 rounds up
  EXPECT_EQ(Decimal::parse("-0.5")->times_ratio_to_cents(21, 100)->to_string(), "-0.11");
  EXPECT_FALSE(Decimal::parse("1.00")->times_ratio_to_cents(21, 0));
  EXPECT_FALSE(Decimal::parse("79228162514264337593543950335")->plus(*Decimal::parse("1")));
  // A difference beyond 96 bits is no value rather than a wrong one.
  EXPECT_FALSE(Decimal::parse("79228162514264337593543950335")->minus(*Decimal::parse("-1")));
}

}  // namespace
}  // namespace pirvo
