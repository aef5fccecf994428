// The UBL sales invoice's bytes: one whole document against a fixture written from the layout,
// the document without customer and without optional lines, the escaping of inserted values
// (control characters left out), amounts rounded half to even, and the file name rule.
#include <gtest/gtest.h>

#include "support/fixture_file.h"
#include "ubl/ubl_invoice_xml.h"
#include "ubl/ubl_reader.h"
#include "xml/escape.h"

namespace mendavor::ubl {
namespace {

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}
Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

UblInvoiceData full_invoice() {
  return UblInvoiceData{
      .invoice_number = "2024/001 A&B",
      .currency = "EUR",
      .note = "Onderhoud <tuin>",
      .tax_category = "S",
      .supplier = {.name = "Mijn Bedrijf B.V.",
                   .country = "NL",
                   .tax_id = "NL001122334B01",
                   .legal_id = "12345678",
                   .street = "Kerkstraat 1",
                   .city = "Utrecht",
                   .postal_zone = "3511 AB",
                   .iban = "NL91ABNA0417164300"},
      .net_amount = dec("100"),
      .vat_amount = dec("21.000"),
      .gross_amount = dec("125"),
      .vat_percent = dec("21.0000"),
      .customer =
          UblParty{.name = "Klant & Zn", .country = "BE", .legal_id = "", .street = "", .city = "Gent", .email = ""},
      .issue_date = ymd(2024, 3, 5),
      .due_date = ymd(2024, 4, 4),
  };
}

TEST(UblInvoiceXmlTest, WritesTheWholeDocumentByteForByte) {
  const std::string expected = mendavor::testing::read_fixture("ubl/sales_invoice.xml");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(build_ubl_invoice_xml(full_invoice()), expected);
}

TEST(UblInvoiceXmlTest, WithoutCustomerNoteOrIban) {
  UblInvoiceData data = full_invoice();
  data.customer.reset();
  data.note.clear();
  data.supplier.iban.reset();
  data.supplier.country = "DE";
  const std::string xml = build_ubl_invoice_xml(data);
  const std::string unknown_customer =
      "  <cac:AccountingCustomerParty>\n"
      "    <cac:Party>\n"
      "      <cac:PartyName><cbc:Name>Onbekende afnemer</cbc:Name></cac:PartyName>\n"
      "      <cac:PostalAddress>\n"
      "        <cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country>\n"
      "      </cac:PostalAddress>\n"
      "      <cac:PartyLegalEntity>\n"
      "        <cbc:RegistrationName>Onbekende afnemer</cbc:RegistrationName>\n"
      "      </cac:PartyLegalEntity>\n"
      "    </cac:Party>\n"
      "  </cac:AccountingCustomerParty>\n";
  EXPECT_NE(xml.find(unknown_customer), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<cbc:Note>"), std::string::npos);
  EXPECT_EQ(xml.find("PaymentMeans"), std::string::npos);
  EXPECT_NE(xml.find("      <cbc:Name>Diensten/goederen volgens factuur</cbc:Name>\n"), std::string::npos);
  EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), 48 + 17 + 9);  // no Note, no PaymentMeans
  EXPECT_EQ(xml.find('\r'), std::string::npos);
}

// The values a booking carries may hold characters XML forbids; the document must still parse.
TEST(UblInvoiceXmlTest, LeavesOutCharactersXmlForbids) {
  EXPECT_EQ(xml::escape_xml_text("a\x01"
                                 "b\x1F\tc\r\nd\xEF\xBF\xBE"
                                 "e\xFF"
                                 "f\"'<>&"),
            "ab\tc\r\nde\xEF\xBF\xBD"
            "f&quot;&apos;&lt;&gt;&amp;");
  UblInvoiceData data = full_invoice();
  data.note = "Levering\x01 week\x0B 12";
  data.invoice_number = "F\x02-1";
  const std::string xml = build_ubl_invoice_xml(data);
  EXPECT_NE(xml.find("<cbc:Note>Levering week 12</cbc:Note>"), std::string::npos);
  auto read = parse_ubl_invoice(xml);  // well-formed: our own reader takes it
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->invoice_id, "F-1");
  EXPECT_EQ(read->supplier_name, "Mijn Bedrijf B.V.");
  EXPECT_EQ(read->payable_amount.to_string(), "125.00");
  EXPECT_EQ(read->tax_amount.to_string(), "21.00");
}

TEST(UblInvoiceXmlTest, AmountsAreRoundedHalfToEvenWithTwoDecimals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"10.005", "10.00"}, {"10.015", "10.02"}, {"10.025", "10.02"},
      {"121", "121.00"},   {"10.5", "10.50"},   {"-4", "-4.00"},
      {"0.004", "0.00"},   {"-0.004", "0.00"},  {"79228162514264337593543950335", "79228162514264337593543950335.00"},
  };
  for (auto [amount, text] : cases) EXPECT_EQ(ubl_amount_text(dec(amount)), text) << amount;
}

TEST(UblInvoiceXmlTest, FileNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"INV-2024-000042", "invoice-INV-2024-000042.xml"},
      {"2024/001 A&B", "invoice-2024_001_A_B.xml"},
      {"caf\xC3\xA9\xE2\x82\xAC\"..\\", "invoice-caf______.xml"},
      {"x\xFFy", "invoice-x_y.xml"},
  };
  for (auto [number, name] : cases) EXPECT_EQ(ubl_file_name(number), name) << number;
}

}  // namespace
}  // namespace mendavor::ubl
