// The receipt parser on sample receipts and invoices: each row a text (lines joined with "\n")
// and the fields it must give.
#include "ocr_client/receipt_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"

namespace mendavor::ocr_client {
namespace {

// Runs receipt texts through parse_receipt_text and compares each parsed field with an expected
// value. The samples come from a table compiled in here and from two fixture files read at run
// time. Amounts pass through text_of, so they are compared as text, and for the fixture files
// shown also turns an empty field into "none", the word those files use. The two fixture tests
// differ in strictness: credit notes must list four fields, while page checks compare just the
// fields a case lists. The last tests call last_amount_in_line and read_digit_run directly and pin
// the JSON members of a parsed receipt.
struct ReceiptCase {
  // Goes into the failure trace and takes no part in any comparison.
  std::string_view name;
  // A view into a string literal, which lives as long as the program, so the table can hold it
  // without a copy.
  std::string_view text;
  // Year-month-day with zeros filled in, however the receipt prints it: "1-2-24" is read day first
  // and expects "2024-02-01".
  std::optional<std::string> date;
  // A plain decimal with a point and no grouping, so "1,742.40" on the page is "1742.40" here.
  std::optional<std::string> total;
  // With several rates this is the sum of their lines: 0,88 at 9% and 1,47 at 21% expect "2.35". A
  // "Totaal BTW" line can replace the sum, as where lines of 1,00 and 2,00 stand beside a printed
  // 3,50.
  std::optional<std::string> vat_amount;
  // A whole percentage. Where a receipt has several rates, the row expects the one that comes last
  // in the text, not the highest: 9% then 21% gives 21, and 21% then 9% gives 9.
  std::optional<int> vat_rate;
  // The total minus the VAT, not the printed subtotal. The bakery receipt prints "Subtotaal 8,48"
  // but expects 8.48 - 0.70 = "7.78". It is empty in the rows that lack a total or a VAT amount.
  std::optional<std::string> subtotal;
  // A guess taken from a line that can pass for a name, so short samples expect an item or total
  // line such as "Koffie 3,50" here.
  std::optional<std::string> supplier;
};

// Converts to an empty optional of either type used in ReceiptCase, so a row can write the same
// word for a missing rate and a missing text.
const std::nullopt_t none = std::nullopt;

// Rows are filled by position: name, text, date, total, VAT amount, rate, subtotal, supplier.
// Swapping two text fields still compiles. Some expected amounts are calculated rather than
// printed. For "BTW 9% over 918,39 15,83" the VAT inside 918.39 is 918.39 * 9 / 109 = 75.83, one
// digit away from the printed 15,83, so 75.83 is expected; 15,88 is two digits away and gives no
// VAT. Without a total label, 3,50 + 4,25 = 7.75 is accepted because 7.75 * 9 / 109 rounds to the
// printed 0,64.
const ReceiptCase kCases[] = {
    {"bakery",
     "Bakkerij De Molen\nFiliaal 1234\nDatum: 15-03-2024 14:32\nBrood 2,49\nKaas 5,99\nSubtotaal 8,48\n"
     "BTW 9% 0,70\nTotaal 8,48",
     "2024-03-15", "8.48", "0.70", 9, "7.78", "Bakkerij De Molen"},
    {"keyword total beats the larger amount", "Koffie 3,50\nTotal 3,00", none, "3.00", none, none, none, "Koffie 3,50"},
    {"total must begin the line", "Koffie 3,50\n  Total 3,00", none, none, none, none, none, "Koffie 3,50"},
    {"a Totaal incl. BTW line is the total, not the VAT", "Totaal incl. BTW 12,10\nBTW 21% 2,10", none, "12.10", "2.10",
     21, "10.00", "Totaal incl. BTW 12,10"},
    {"a Total tax line is the VAT, not the total", "Total 12,10\nTotal tax 2,10", none, "12.10", "2.10", none, "10.00",
     "Total 12,10"},
    {"amounts equal to the VAT are no total", "Fooi 2,10\nBTW 2,10", none, none, "2.10", none, none, "Fooi 2,10"},
    {"a date is also an amount, confirmed by nothing", "Brood 3,10\n12.03.24", "2024-03-12", none, none, none, none,
     "Brood 3,10"},
    {"a rate of 100 is none", "BTW 100% 5,00", none, none, "5.00", none, none, none},
    {"a rate that does not fit is passed over", "BTW 300% 9% 1,00", none, none, "1.00", 9, none, none},
    {"only the digits before the percent sign", "BTW 9,5% 0,48", none, none, "0.48", 5, none, none},
    {"a subtotal line is never the total", "Subtotaal 9,00\nTotaal 8,00", none, "8.00", none, none, none,
     "Subtotaal 9,00"},
    {"an excl. btw subtotal line gives no VAT", "Subtotaal excl. btw 7,34", none, none, none, none, none,
     "Subtotaal excl. btw 7,34"},
    {"a VAT word opening a longer word makes no VAT line", "Taxi 25,00\nRit 30,00", none, none, none, none, none,
     "Taxi 25,00"},
    {"nor does one inside a longer word", "Private 4,00", none, none, none, none, none, "Private 4,00"},
    {"no total below the VAT", "Totaal 1,00\nBTW 2,00", none, none, "2.00", none, none, "Totaal 1,00"},
    {"a lone amount no label names is no total", "Retour -12,50", none, none, none, none, none, "Retour -12,50"},
    {"year-month-day", "Op 2024-1-5 betaald", "2024-01-05", none, none, none, none, none},
    {"day first, two-digit year", "1-2-24", "2024-02-01", none, none, none, none, none},
    {"years out of range are passed over", "15/03/1960 en 02/04/2023", "2023-04-02", none, none, none, none, none},
    {"no such day", "31.02.2024 of 01.03.2024", "2024-03-01", none, none, none, none, none},
    {"a long year is cut to four digits", "1.1.20245", "2024-01-01", none, none, none, none, none},
    {"mixed separators and eight digits are no date", "15-03/2024 20240315", none, none, none, none, none, none},
    {"supplier: too few letters or too many digits", "12-03-2024\nAB 12\nBon 1234\nKassa 3", "2024-03-12", none, none,
     none, none, "Kassa 3"},
    {"supplier trimmed, non-ASCII letters count", " \u00a0Caf\u00e9 \u00c9t\u00e9\t", none, none, none, none, none,
     "Caf\u00e9 \u00c9t\u00e9"},
    {"carriage returns", "Winkel\r\nTotaal 5,00\r\n", none, "5.00", none, none, none, "Winkel"},
    {"empty", "", none, none, none, none, none, none},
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
    {"due date before the date on one line", "Vervaldatum 31-12-2026 Datum 17-12-2026", "2026-12-17", none, none, none,
     none, none},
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
    // labels as recognition misreads them, and VAT tables
    {"BIW for BTW", "Totaal 12,10\nBIW 21% 2,10", none, "12.10", "2.10", 21, "10.00", "Totaal 12,10"},
    {"8TW and BTVV for BTW", "8TW 9% 0,70\nBTVV 21% 1,47\nTotaal 20,00", none, "20.00", "2.17", 21, "17.83",
     "Totaal 20,00"},
    {"Totaa1 for Totaal", "Totaa1 8,48\nWisselgeld 11,52", none, "8.48", none, none, none, "Totaa1 8,48"},
    {"only whole words are labels", "Biwakmuts 9% 2,00", none, none, none, none, none, "Biwakmuts 9% 2,00"},
    {"a rate line with the amount before and with VAT", "BTW 21% 21,00 121,00", none, "121.00", "21.00", 21, "100.00",
     none},
    {"a single-rate VAT table", "Totaal 121,00\nBTW%  Excl  BTW  Incl\n21%  100,00  21,00  121,00", none, "121.00",
     "21.00", 21, "100.00", "Totaal 121,00"},
    {"a VAT table with its base column", "Pin 50,00\nTarief Grondslag BTW\n9% 45,87 4,13", none, "50.00", "4.13", 9,
     "45.87", "Tarief Grondslag BTW"},
    {"a row whose VAT is no share of its base is neither VAT nor total", "Tarief Grondslag BTW\n9% 45,87 3,13", none,
     none, none, none, none, "Tarief Grondslag BTW"},
    {"a misread VAT total one digit away from the checked rate lines",
     "Subtotaal 72,62\nBTW 21% over 72,62 15,25\nTotaal BTW 45,25\nTotaal incl. BTW EUR 87,87", none, "87.87", "15.25",
     21, "72.62", "Subtotaal 72,62"},
    {"a VAT one digit away from the share of its base", "TOTAAL EUR 918,39\nBTW 9% over 918,39 15,83", none, "918.39",
     "75.83", 9, "842.56", "TOTAAL EUR 918,39"},
    {"a VAT further from the share of its base is not answered", "TOTAAL EUR 918,39\nBTW 9% over 918,39 15,88", none,
     "918.39", none, 9, none, "TOTAAL EUR 918,39"},
    {"a VAT total further from the rate lines stays", "BTW 21% over 72,62 15,25\nTotaal BTW 16,75\nTotaal 89,37", none,
     "89.37", "16.75", 21, "72.62", "Totaal BTW 16,75"},
    // total layouts
    {"incl. and excl. lines", "Totaal excl. BTW 100,00\nBTW 21% 21,00\nTotaal incl btw 121,00", none, "121.00", "21.00",
     21, "100.00", "Totaal excl. BTW 100,00"},
    {"excl. after incl.", "Totaal incl. BTW 121,00\nTotaal excl. BTW 100,00\nBTW 21% 21,00", none, "121.00", "21.00",
     21, "100.00", "Totaal incl. BTW 121,00"},
    {"te betalen last", "Totaal 24,20\nTe betalen 25,00", none, "25.00", none, none, none, "Totaal 24,20"},
    {"a keyword total below the VAT is passed over", "Totaal 24,20\nBTW 9% 2,00\nStatiegeld totaal 0,15", none, "24.20",
     "2.00", 9, "22.20", "Totaal 24,20"},
    {"no keywords: the items the VAT confirms", "Koffie 3,50\nAppeltaart 4,25\nBTW 9% 0,64", none, "7.75", "0.64", 9,
     "7.11", "Koffie 3,50"},
    {"a credit note keeps its amount before VAT", "Retour -12,10\nBTW 21% -2,10", none, "-12.10", "-2.10", 21, "-10.00",
     "Retour -12,10"},
    {"VAT amounts read into a column of their own",
     "TOTAAL\nBTW 21% over 220,76\nBTW 9% over 734,13\nTotaal BTW\nEUR 954,89\n38,31\n60,62\n98,93", none, "954.89",
     "98.93", 9, "855.96", "TOTAAL"},
    {"a bare incl. BTW line is the total, with a rate it is the VAT",
     "Brood 2,49\nincl. BTW EUR 8,48\nIncl. BTW 9% 0,70", none, "8.48", "0.70", 9, "7.78", "Brood 2,49"},
    // supplier names
    {"header, web, mail and rule lines", "Factuur\nwww.bakkerbol.nl\ninfo@bakkerbol.nl\n-------\nBakkerij Bol", none,
     none, none, none, none, "Bakkerij Bol"},
    {"an address with a postcode", "1234AB Amsterdam\nDatum 17 dec 2026\nBakkerij Bol", "2026-12-17", none, none, none,
     none, "Bakkerij Bol"},
    {"receipt words", "Receipt\nBon\nKassabonnummer 17\nTel 020 123\nCafe Noord", none, none, none, none, none,
     "Cafe Noord"},
    {"a legal form whose points were lost", "Ijzerwaren de Groot BV.", none, none, none, none, none,
     "Ijzerwaren de Groot B.V."},
    {"a legal form with a zero for its O", "Bouwmaterialen Meijer V.0.F.\nVOF. Noord", none, none, none, none, none,
     "Bouwmaterialen Meijer V.O.F."},
    {"a legal form with a comma for its last point", "Kantoorartikelen Jansen V.O.F,", none, none, none, none, none,
     "Kantoorartikelen Jansen V.O.F."},
    {"a legal form written without points stays", "Garage Smit BV", none, none, none, none, none, "Garage Smit BV"},
    {"maart cut to three letters", "Factuurdatum: 8 maa 2025", "2025-03-08", none, none, none, none, none},
};

// A missing amount stays empty instead of becoming some text, so a test can tell "no total" from a
// total of zero.
std::optional<std::string> text_of(const std::optional<Decimal>& value) {
  // The optional is spelled out because a string and nullopt have no common type for the two arms
  // of the conditional.
  return value ? std::optional<std::string>(value->to_string()) : std::nullopt;
}

// The credit-note cases both receipt parsers read (tests/fixtures/ocr/credit_notes.txt): a name,
// the expected fields by name ("none" for an empty one) and the text.
struct SharedCase {
  std::string name;
  // Values stay as text, exactly as they follow the colon in the file. A field given twice in one
  // case keeps the later value.
  std::map<std::string, std::string> fields;
  // Lines are joined with "\n", with no line break after the last one.
  std::string text;
};

// Reads cases in this form: a "== name" line, "field: value" lines, a "--" line, then the receipt
// text up to the next "== ". For example "== refund", "total: -12.10", "--", "Retour -12,10" gives
// one case with that name, one field and a text of one line. A file that cannot be opened yields
// no lines and so an empty vector, which the callers catch by asserting a minimum count.
std::vector<SharedCase> read_shared_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<SharedCase> cases;
  // Tells the field part from the text part. Blank lines and lines with "#" or ": " mean something
  // in the first and are ordinary receipt content in the second.
  bool in_text = false;
  for (std::string line; std::getline(in, line);) {
    // Tested before anything else, so a heading ends the previous text without an end marker. It
    // also means that a receipt text cannot contain a line that begins with "== ".
    if (line.starts_with("== ")) {
      cases.push_back({line.substr(3), {}, {}});
      // Without this reset the fields of the second case would be appended to its text.
      in_text = false;
    } else if (cases.empty() || (!in_text && (line.empty() || line.starts_with("#")))) {
      // Passes over everything before the first heading, which keeps cases.back() below from
      // running on an empty vector, and the blank and "#" lines among the fields.
      continue;
    } else if (!in_text && line == "--") {
      // The marker itself is not stored. A later "--" in the same case is kept as text, because
      // this branch needs in_text to be false.
      in_text = true;
    } else if (!in_text) {
      // Splits at the first ": ", so a value may itself contain a colon and a space.
      const std::size_t colon = line.find(": ");
      cases.back().fields[line.substr(0, colon)] = line.substr(colon + 2);
    } else {
      // The break goes before each line but the first. "A", "" and "B" become "A\n\nB", while
      // blank lines ahead of the first filled one leave the text empty and so disappear.
      cases.back().text += cases.back().text.empty() ? line : "\n" + line;
    }
  }
  return cases;
}

// "none" must match the word in the fixture files; with another word here, the empty fields they
// expect would fail.
std::string shown(const std::optional<std::string>& value) {
  return value.value_or("none");
}
// A credit note keeps its minus wherever it is printed (before or after the amount, apart from it,
// before or after the currency sign) and where it is not printed at all; both programs' parsers
// read the same table.
TEST(ReceiptParserTest, CreditNotesKeepTheirSign) {
  // The path is built by joining adjacent literals, so MENDAVOR_SOURCE_DIR has to be defined as a
  // string literal.
  const std::vector<SharedCase> cases = read_shared_cases(MENDAVOR_SOURCE_DIR "/tests/fixtures/ocr/credit_notes.txt");
  // Guards against passing on nothing: with a missing or emptied file the loop would run zero
  // times and the test would succeed. As a lower bound it lets the table grow.
  ASSERT_GE(cases.size(), 8u);
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedReceipt parsed = parse_receipt_text(c.text);
    // at() throws when the case lacks the field, so each credit note has to state total,
    // vat_amount, vat_rate and subtotal, with "none" for an empty one.
    EXPECT_EQ(shown(text_of(parsed.total)), c.fields.at("total"));
    EXPECT_EQ(shown(text_of(parsed.vat_amount)), c.fields.at("vat_amount"));
    // The rate is a number, so it is turned into an optional text first to go through shown like
    // the amounts.
    EXPECT_EQ(shown(parsed.vat_rate ? std::optional<std::string>(std::to_string(*parsed.vat_rate)) : std::nullopt),
              c.fields.at("vat_rate"));
    EXPECT_EQ(shown(text_of(parsed.subtotal)), c.fields.at("subtotal"));
  }
}

// Every field of a parsed receipt as the shared tables write it ("none" for an empty one).
std::map<std::string, std::string> shown_fields(const ParsedReceipt& parsed) {
  // The keys are the field names a page-check case may use. A new parser field has to be added
  // here before a fixture can pin it.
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
TEST(ReceiptParserTest, PageChecksTotalsTablesAndMisreadFigures) {
  const std::vector<SharedCase> cases = read_shared_cases(MENDAVOR_SOURCE_DIR "/tests/fixtures/ocr/page_checks.txt");
  ASSERT_GE(cases.size(), 15u);
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> fields = shown_fields(parse_receipt_text(c.text));
    // Walks the expected fields, not the parsed ones, so a field the case leaves out is not
    // compared; writing "none" pins it as empty. A misspelt field name makes at() throw instead of
    // being skipped.
    for (const auto& [field, expected] : c.fields) EXPECT_EQ(fields.at(field), expected) << field;
  }
}

// Compares every field of a row, including the empty ones, so a value the parser finds where none
// is expected also fails. The total and VAT notes are not compared here.
TEST(ReceiptParserTest, SampleReceipts) {
  for (const ReceiptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedReceipt parsed = parse_receipt_text(c.text);
    // The raw text must come back unchanged, with its carriage returns and outer spaces, even
    // though the supplier is expected trimmed.
    EXPECT_EQ(parsed.raw_text, c.text);
    EXPECT_EQ(parsed.date, c.date);
    EXPECT_EQ(text_of(parsed.total), c.total);
    EXPECT_EQ(text_of(parsed.vat_amount), c.vat_amount);
    // Rewrapped as an optional int so that both sides of the comparison have the type used in the
    // table.
    EXPECT_EQ(parsed.vat_rate ? std::optional<int>(*parsed.vat_rate) : std::nullopt, c.vat_rate);
    EXPECT_EQ(text_of(parsed.subtotal), c.subtotal);
    EXPECT_EQ(parsed.supplier_guess, c.supplier);
  }
}

// The last separator marks the cents, so "1.234,56" and "1,234.56" are the same amount, and
// exactly two digits must follow it: "12,5" and "12,505" give nothing. A space does not group
// thousands, hence 234.56 from "1 234,56". When the last candidate is malformed an earlier one
// counts: "4,00 en 1-2,50" gives 4.00. A number too large to hold gives nothing.
TEST(ReceiptParserTest, LastAmountInLine) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"12,50", "12.50"},       {"1.234,56", "1234.56"},    {"1,234.56", "1234.56"},
      {"-12,50", "-12.50"},     {"EUR12,50", "12.50"},      {"1 234,56", "234.56"},
      {"12,5", none},           {"12,505", none},           {"12.345", none},
      {"12,50-", "-12.50"},  // a till prints a refund with its minus after the amount
      {"1-2,50", none},         {"01.05.24", "105.24"},     {"15-03-2024", none},
      {"3,00 en 4,00", "4.00"}, {"4,00 en 1-2,50", "4.00"}, {"99999999999999999999999999999999,00", none},
  };
  for (const auto& [line, amount] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(text_of(last_amount_in_line(line)), amount);
  }
  // A till's minus after cents that recognition set apart by a space.
  EXPECT_EQ(text_of(last_amount_in_line("TOTAAL EUR 1.282. 72-")), "-1282.72");
  // The same amount with a comma both as the thousands mark and before the cents: 1, 282 and 72
  // join into 1282.72, and the minus at the end makes it negative.
  EXPECT_EQ(text_of(last_amount_in_line("Contant 1,282, 72-")), "-1282.72");
}

// The arguments after the text are the start index and the least and greatest number of digits.
TEST(ReceiptParserTest, ReadDigitRun) {
  auto run = read_digit_run("ab12345", 2, 2, 4);
  // Starts at index 2 of "ab12345" and stops after four digits although a fifth follows, which
  // gives 1234. The ASSERT below it has to come before run is dereferenced.
  ASSERT_TRUE(run);
  EXPECT_EQ(run->value, 1234u);
  // One past the last digit taken: 2 + 4 = 6.
  EXPECT_EQ(run->end, 6u);
  // One digit where at least two are needed gives nothing.
  EXPECT_FALSE(read_digit_run("a1b", 1, 2, 4));
  // A start index equal to the length is accepted as input and finds no digits.
  EXPECT_FALSE(read_digit_run("12", 2, 1, 2));
}

TEST(ReceiptParserTest, JsonMembersWriteAmountsAsTextAndAbsentFieldsAsNull) {
  json::Writer w;
  // write_receipt_members adds members to an object that is already open, so the caller opens and
  // closes it.
  w.begin_object();
  // "01.05.24" serves twice here, as the date 2024-05-01 and as the amount 105.24. The VAT is also
  // 105.24, and the subtotal is then expected as null rather than as zero.
  write_receipt_members(w, parse_receipt_text("Winkel\nBTW 21% 0105,24\nTotaal 01.05.24"));
  w.end_object();
  // The whole output is compared, so the order of the members is pinned as well. In the raw string
  // literals "\n" is a backslash and an n, which is how JSON escapes the line breaks of the text.
  EXPECT_EQ(
      std::move(w).take(),
      R"({"date":"2024-05-01","total":"105.24","vat_amount":"105.24","vat_rate":21,"subtotal":null,)"
      R"("supplier_guess":"Winkel","total_note":null,"vat_note":null,"raw_text":"Winkel\nBTW 21% 0105,24\nTotaal 01.05.24"})");
}

}  // namespace
}  // namespace mendavor::ocr_client
