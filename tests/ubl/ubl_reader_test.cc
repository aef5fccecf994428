// The UBL purchase-invoice reader: a whole Peppol invoice from the fixtures, the match rules
// (which element fills which field, first stays or later replaces), and the refusals with their
// exact display texts, hostile documents (entities, document types) among them.
#include <gtest/gtest.h>

#include "support/fixture_file.h"
#include "ubl/ubl_reader.h"

namespace mendavor::ubl {
namespace {

constexpr std::string_view kOpen =
    R"(<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
    R"(xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
    R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">)";
constexpr std::string_view kSupplier =
    "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Lev</cbc:Name></cac:PartyName>"
    "</cac:Party></cac:AccountingSupplierParty>";

// An invoice with ID "F1", the supplier "Lev" and `body`.
std::string invoice(std::string_view body) {
  return std::string(kOpen) + "<cbc:ID>F1</cbc:ID>" + std::string(kSupplier) + std::string(body) + "</Invoice>";
}

std::string text(const Decimal& d) {
  return d.to_string();
}
std::string text(const std::optional<Decimal>& d) {
  return d ? d->to_string() : "absent";
}
std::string text(const std::optional<Date>& d) {
  return d ? format_date(*d) : "absent";
}
std::string text(const std::optional<std::string>& s) {
  return s.value_or("absent");
}

TEST(UblReaderTest, ReadsAPeppolInvoiceWithTwoLines) {
  auto read = parse_ubl_invoice(mendavor::testing::read_fixture("ubl/purchase_invoice.xml"));
  ASSERT_TRUE(read) << read.error().display();
  const ParsedUblInvoice& in = *read;
  EXPECT_EQ(in.invoice_id, "F-2024-0117");
  EXPECT_EQ(text(in.issue_date), "2024-03-05");
  EXPECT_EQ(text(in.due_date), "2024-04-04");
  EXPECT_EQ(in.currency, "EUR");
  EXPECT_EQ(in.supplier_name, "Garage Smit B.V.");  // the PartyName comes before the RegistrationName
  EXPECT_EQ(text(in.supplier_vat_id), "NL001234567B01");
  EXPECT_EQ(text(in.supplier_reg_number), "12345678");
  EXPECT_EQ(text(in.buyer_reference), "PO-88");
  EXPECT_EQ(text(in.payable_amount), "121.00");
  EXPECT_EQ(text(in.tax_exclusive_amount), "100.00");
  EXPECT_EQ(text(in.tax_amount), "21.00");
  EXPECT_EQ(text(in.note), "Onderhoud & reparatie");  // the first note stays
  ASSERT_EQ(in.lines.size(), 2u);
  EXPECT_EQ(in.lines[0].line_id, "1");
  EXPECT_EQ(in.lines[0].description, "Arbeid monteur");  // Description came before Name
  EXPECT_EQ(text(in.lines[0].quantity), "2.5");
  EXPECT_EQ(text(in.lines[0].net_amount), "75.00");
  EXPECT_EQ(text(in.lines[0].vat_percent), "21");
  EXPECT_EQ(in.lines[1].line_id, "2");
  EXPECT_EQ(in.lines[1].description, "Olie <5W-30> ");  // CDATA is taken untrimmed
  EXPECT_EQ(text(in.lines[1].quantity), "1");
  EXPECT_EQ(text(in.lines[1].net_amount), "25.00");
  EXPECT_EQ(text(in.lines[1].vat_percent), "21.00");
}

// A credit note in the standard's layout: its own lines and quantities, an allowance and a charge
// on the whole document, the VAT breakdown of two rates (the tax-currency total without a
// breakdown comes first and is not the document's), the totals, and the due date with the
// payment means.
TEST(UblReaderTest, ReadsACreditNoteWithAllowancesChargesAndItsVatBreakdown) {
  auto read = parse_ubl_invoice(
      "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\" "
      "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
      "<cbc:ID>CN-7</cbc:ID><cbc:IssueDate>2024-06-03</cbc:IssueDate><cbc:CreditNoteTypeCode>381</"
      "cbc:CreditNoteTypeCode>"
      "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
      "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>F-100</cbc:ID><cbc:IssueDate>2024-05-01"
      "</cbc:IssueDate></cac:InvoiceDocumentReference></cac:BillingReference>" +
      std::string(kSupplier) +
      "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentDueDate>2024-07-03"
      "</cbc:PaymentDueDate></cac:PaymentMeans>"
      "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:AllowanceChargeReasonCode>95"
      "</cbc:AllowanceChargeReasonCode><cbc:AllowanceChargeReason>Korting</cbc:AllowanceChargeReason>"
      "<cbc:Amount currencyID=\"EUR\">10.00</cbc:Amount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>21"
      "</cbc:Percent></cac:TaxCategory></cac:AllowanceCharge>"
      "<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator><cbc:AllowanceChargeReasonCode>FC"
      "</cbc:AllowanceChargeReasonCode><cbc:Amount>5.00</cbc:Amount><cac:TaxCategory><cbc:ID>S</cbc:ID>"
      "<cbc:Percent>9</cbc:Percent></cac:TaxCategory></cac:AllowanceCharge>"
      "<cac:TaxTotal><cbc:TaxAmount currencyID=\"USD\">25.00</cbc:TaxAmount></cac:TaxTotal>"
      "<cac:TaxTotal><cbc:TaxAmount>23.40</cbc:TaxAmount>"
      "<cac:TaxSubtotal><cbc:TaxableAmount>90.00</cbc:TaxableAmount><cbc:TaxAmount>18.90</cbc:TaxAmount>"
      "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>21</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
      "<cac:TaxSubtotal><cbc:TaxableAmount>50.00</cbc:TaxableAmount><cbc:TaxAmount>4.50</cbc:TaxAmount>"
      "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>9</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
      "</cac:TaxTotal>"
      "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>145.00</cbc:LineExtensionAmount>"
      "<cbc:TaxExclusiveAmount>140.00</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount>163.40"
      "</cbc:TaxInclusiveAmount><cbc:AllowanceTotalAmount>10.00</cbc:AllowanceTotalAmount>"
      "<cbc:ChargeTotalAmount>5.00</cbc:ChargeTotalAmount><cbc:PrepaidAmount>0.00</cbc:PrepaidAmount>"
      "<cbc:PayableRoundingAmount>0.60</cbc:PayableRoundingAmount><cbc:PayableAmount>164.00</cbc:PayableAmount>"
      "</cac:LegalMonetaryTotal>"
      "<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cbc:CreditedQuantity unitCode=\"C62\">4</cbc:CreditedQuantity>"
      "<cbc:LineExtensionAmount>100.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Stoel</cbc:Name>"
      "<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>21</cbc:Percent></cac:ClassifiedTaxCategory>"
      "</cac:Item></cac:CreditNoteLine>"
      "<cac:CreditNoteLine><cbc:ID>2</cbc:ID><cbc:CreditedQuantity>3</cbc:CreditedQuantity>"
      "<cbc:LineExtensionAmount>45.00</cbc:LineExtensionAmount><cac:AllowanceCharge><cbc:ChargeIndicator>false"
      "</cbc:ChargeIndicator><cbc:Amount>1.00</cbc:Amount></cac:AllowanceCharge><cac:Item><cbc:Name>Boek</cbc:Name>"
      "<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>9</cbc:Percent></cac:ClassifiedTaxCategory>"
      "</cac:Item></cac:CreditNoteLine></CreditNote>");
  ASSERT_TRUE(read) << read.error().display();
  const ParsedUblInvoice& in = *read;
  EXPECT_EQ(in.invoice_id, "CN-7");
  EXPECT_EQ(in.document_type, "CreditNote");
  EXPECT_TRUE(in.is_credit_note());
  EXPECT_EQ(text(in.type_code), "381");
  EXPECT_EQ(text(in.billing_reference), "F-100");
  EXPECT_EQ(text(in.issue_date), "2024-06-03");
  EXPECT_EQ(text(in.due_date), "2024-07-03");
  EXPECT_EQ(text(in.tax_amount), "23.40");
  EXPECT_EQ(text(in.tax_exclusive_amount), "140.00");
  EXPECT_EQ(text(in.tax_inclusive_amount), "163.40");
  EXPECT_EQ(text(in.allowance_total_amount), "10.00");
  EXPECT_EQ(text(in.charge_total_amount), "5.00");
  EXPECT_EQ(text(in.payable_rounding_amount), "0.60");
  EXPECT_EQ(text(in.payable_amount), "164.00");
  std::string breakdown;
  for (const ParsedVatSubtotal& s : in.vat_breakdown) {
    breakdown += text(s.vat_category) + " " + text(s.vat_percent) + " " + text(s.taxable_amount) + " " +
                 text(s.tax_amount) + ";";
  }
  EXPECT_EQ(breakdown, "S 21 90.00 18.90;S 9 50.00 4.50;");
  std::string charges;
  for (const ParsedAllowanceCharge& c : in.allowance_charges) {
    charges += std::string(c.is_charge ? "charge " : "allowance ") + text(c.amount) + " " + text(c.reason) + " " +
               text(c.vat_category) + " " + text(c.vat_percent) + ";";
  }
  EXPECT_EQ(charges, "allowance 10.00 Korting S 21;charge 5.00 FC S 9;");  // the line's own is not the document's
  ASSERT_EQ(in.lines.size(), 2u);
  EXPECT_EQ(text(in.lines[0].quantity), "4");
  EXPECT_EQ(in.lines[1].description, "Boek");
  EXPECT_EQ(text(in.lines[1].net_amount), "45.00");
  EXPECT_EQ(text(in.lines[1].vat_category), "S");
}

TEST(UblReaderTest, DefaultsOfAMinimalInvoice) {
  auto read = parse_ubl_invoice(invoice(""));
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->invoice_id, "F1");
  EXPECT_EQ(read->supplier_name, "Lev");
  EXPECT_EQ(read->currency, "EUR");
  EXPECT_EQ(text(read->payable_amount), "0");
  EXPECT_EQ(text(read->issue_date), "absent");
  EXPECT_EQ(text(read->note), "absent");
  EXPECT_TRUE(read->lines.empty());
}

// One field of the record after reading a document.
struct FieldCase {
  std::string_view name;
  std::string document;
  std::string (*field)(const ParsedUblInvoice&);
  std::string expected;
};

std::string tax(const ParsedUblInvoice& in) {
  return text(in.tax_amount);
}
std::string issue(const ParsedUblInvoice& in) {
  return text(in.issue_date);
}
std::string due(const ParsedUblInvoice& in) {
  return text(in.due_date);
}
std::string supplier(const ParsedUblInvoice& in) {
  return in.supplier_name;
}
std::string id(const ParsedUblInvoice& in) {
  return in.invoice_id;
}
std::string note(const ParsedUblInvoice& in) {
  return text(in.note);
}
std::string buyer(const ParsedUblInvoice& in) {
  return text(in.buyer_reference);
}
std::string payable(const ParsedUblInvoice& in) {
  return text(in.payable_amount);
}
std::string vat_id(const ParsedUblInvoice& in) {
  return text(in.supplier_vat_id);
}
// The lines as "id|description|quantity|net|percent;".
std::string lines(const ParsedUblInvoice& in) {
  std::string out;
  for (const ParsedUblLine& l : in.lines) {
    out += l.line_id + "|" + l.description + "|" + text(l.quantity) + "|" + text(l.net_amount) + "|" +
           text(l.vat_percent) + ";";
  }
  return out;
}

TEST(UblReaderTest, MatchRules) {
  const std::string supplier_open = "<cac:AccountingSupplierParty><cac:Party>";
  const std::string supplier_close = "</cac:Party></cac:AccountingSupplierParty>";
  const FieldCase cases[] = {
      {"a zero tax total gives way",
       invoice("<cac:TaxTotal><cbc:TaxAmount>0.00</cbc:TaxAmount></cac:TaxTotal>"
               "<cac:TaxTotal><cbc:TaxAmount>21.00</cbc:TaxAmount></cac:TaxTotal>"),
       tax, "21.00"},
      {"the first non-zero tax total stays",
       invoice("<cac:TaxTotal><cbc:TaxAmount>21.00</cbc:TaxAmount></cac:TaxTotal>"
               "<cac:TaxTotal><cbc:TaxAmount>5.00</cbc:TaxAmount></cac:TaxTotal>"
               "<cac:TaxTotal><cbc:TaxAmount>not read</cbc:TaxAmount></cac:TaxTotal>"),
       tax, "21.00"},
      {"a subtotal's tax is not the total",
       invoice("<cac:TaxTotal><cac:TaxSubtotal><cbc:TaxAmount>9</cbc:TaxAmount>"
               "</cac:TaxSubtotal></cac:TaxTotal>"),
       tax, "0"},
      {"a date written day first", invoice("<cbc:IssueDate>31-01-2024</cbc:IssueDate>"), issue, "absent"},
      {"the date of the invoice a corrective one refers to is not its own",
       invoice("<cbc:IssueDate>2013-04-10</cbc:IssueDate><cac:BillingReference><cac:InvoiceDocumentReference>"
               "<cbc:ID>TOSL108</cbc:ID><cbc:IssueDate>2013-03-10</cbc:IssueDate></cac:InvoiceDocumentReference>"
               "</cac:BillingReference>"),
       issue, "2013-04-10"},
      {"a later bad date clears an earlier one",
       invoice("<cbc:DueDate>2024-02-01</cbc:DueDate><cbc:DueDate>morgen</cbc:DueDate>"), due, "absent"},
      {"an IssueDate in the supplier party is ignored",
       std::string(kOpen) + "<cbc:ID>F1</cbc:ID>" + supplier_open +
           "<cac:PartyName><cbc:Name>Lev</cbc:Name></cac:PartyName><cbc:IssueDate>2020-01-01</cbc:IssueDate>" +
           supplier_close + "</Invoice>",
       issue, "absent"},
      {"a DueDate in the supplier party counts",
       std::string(kOpen) + "<cbc:ID>F1</cbc:ID>" + supplier_open +
           "<cac:PartyName><cbc:Name>Lev</cbc:Name></cac:PartyName><cbc:DueDate>2020-01-01</cbc:DueDate>" +
           supplier_close + "</Invoice>",
       due, "2020-01-01"},
      {"a RegistrationName before the PartyName wins",
       std::string(kOpen) + "<cbc:ID>F1</cbc:ID>" + supplier_open +
           "<cac:PartyLegalEntity><cbc:RegistrationName>Juridisch</cbc:RegistrationName></cac:PartyLegalEntity>"
           "<cac:PartyName><cbc:Name>Handel</cbc:Name></cac:PartyName>" +
           supplier_close + "</Invoice>",
       supplier, "Juridisch"},
      {"the customer's VAT id is not the supplier's",
       invoice("<cac:AccountingCustomerParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>NL9</cbc:CompanyID>"
               "</cac:PartyTaxScheme></cac:Party></cac:AccountingCustomerParty>"),
       vat_id, "absent"},
      {"elements without prefix inside an envelope",
       "<Envelope><Body><Invoice><ID>E1</ID><AccountingSupplierParty><Party><PartyName><Name>N</Name></PartyName>"
       "</Party></AccountingSupplierParty></Invoice></Body></Envelope>",
       id, "E1"},
      {"other prefixes",
       "<i:Invoice xmlns:i=\"urn:x\" xmlns:b=\"urn:y\"><b:ID>P1</b:ID><b:AccountingSupplierParty>"
       "<b:Party><b:PartyName><b:Name>N</b:Name></b:PartyName></b:Party></b:AccountingSupplierParty>"
       "</i:Invoice>",
       id, "P1"},
      {"a byte-order mark", "\xEF\xBB\xBF" + invoice(""), id, "F1"},
      {"a later invoice ID replaces", invoice("<cbc:ID>F2</cbc:ID>"), id, "F2"},
      {"an ID in a line is the line's", invoice("<cac:InvoiceLine><cbc:ID>L7</cbc:ID></cac:InvoiceLine>"), id, "F1"},
      {"entity and character references are resolved", invoice("<cbc:Note>A &amp; B &lt;&#169;&#x20AC;&gt;</cbc:Note>"),
       note, "A & B <\xC2\xA9\xE2\x82\xAC>"},
      // A first-stays field keeps the text up to the first piece; a later-replaces one gets it all.
      {"text around a comment, first stays", invoice("<cbc:Note>voor<!-- x -->na</cbc:Note>"), note, "voor"},
      {"text around a comment, later replaces", invoice("<cbc:BuyerReference>voor<!-- x -->na</cbc:BuyerReference>"),
       buyer, "voorna"},
      {"an empty element inside a text closes nothing",
       invoice("<cbc:BuyerReference>a<br/>b<?pi x?>c</cbc:BuyerReference>"), buyer, "abc"},
      {"amounts keep their decimals",
       invoice("<cac:LegalMonetaryTotal><cbc:PayableAmount> 1210.500 </cbc:PayableAmount></cac:LegalMonetaryTotal>"),
       payable, "1210.500"},
      {"a self-closing line adds nothing", invoice("<cac:InvoiceLine/>"), lines, ""},
      {"line defaults", invoice("<cac:InvoiceLine></cac:InvoiceLine>"), lines, "||1|0|absent;"},
      {"a line percentage that is no number",
       invoice("<cac:InvoiceLine><cac:Item><cac:ClassifiedTaxCategory><cbc:Percent>21</cbc:Percent>"
               "<cbc:Percent>hoog</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item></cac:InvoiceLine>"),
       lines, "||1|0|absent;"},
      {"header elements in a line fill the line only",
       invoice("<cac:InvoiceLine><cbc:Note>regel</cbc:Note><cac:Item><cbc:Name>Stoel</cbc:Name>"
               "<cbc:Description>Later</cbc:Description></cac:Item></cac:InvoiceLine>"),
       lines, "|Stoel|1|0|absent;"},
  };
  for (const FieldCase& c : cases) {
    auto read = parse_ubl_invoice(c.document);
    ASSERT_TRUE(read) << c.name << ": " << read.error().display();
    EXPECT_EQ(c.field(*read), c.expected) << c.name;
  }
}

TEST(UblReaderTest, Refusals) {
  const std::string no_id_supplier = std::string(kOpen) + std::string(kSupplier) + "</Invoice>";
  const struct {
    std::string_view name;
    std::string document;
    std::string display;  // exact, or the prefix when it ends in ": "
  } cases[] = {
      {"no document at all", "", "Ontbrekend veld: ID"},
      {"only white space and a byte-order mark", "\xEF\xBB\xBF \n", "Ontbrekend veld: ID"},
      {"only a declaration and a comment", "<?xml version=\"1.0\"?><!-- leeg -->", "Ontbrekend veld: ID"},
      {"only text", "geen xml", "Ontbrekend veld: ID"},
      {"IDs only in the supplier party and in lines",
       std::string(kOpen) +
           "<cac:AccountingSupplierParty><cac:Party><cbc:ID>S</cbc:ID><cac:PartyName><cbc:Name>Lev</cbc:Name>"
           "</cac:PartyName></cac:Party></cac:AccountingSupplierParty><cac:InvoiceLine><cbc:ID>1</cbc:ID>"
           "</cac:InvoiceLine></Invoice>",
       "Ontbrekend veld: ID"},
      {"an ID of white space", std::string(kOpen) + "<cbc:ID>  \n </cbc:ID>" + std::string(kSupplier) + "</Invoice>",
       "Ontbrekend veld: ID"},
      {"no supplier name, only the customer's",
       std::string(kOpen) +
           "<cbc:ID>F1</cbc:ID><cac:AccountingCustomerParty><cac:Party><cac:PartyName>"
           "<cbc:Name>Klant</cbc:Name></cac:PartyName></cac:Party></cac:AccountingCustomerParty></Invoice>",
       "Ontbrekend veld: AccountingSupplierParty/Party/PartyName"},
      {"neither ID nor supplier", std::string(kOpen) + "</Invoice>", "Ontbrekend veld: ID"},
      {"a decimal comma",
       invoice("<cac:LegalMonetaryTotal><cbc:PayableAmount>12,50</cbc:PayableAmount></cac:LegalMonetaryTotal>"),
       "Ongeldig getal: 12,50"},
      {"a quantity that is no number",
       invoice("<cac:InvoiceLine><cbc:InvoicedQuantity>twee</cbc:InvoicedQuantity></cac:InvoiceLine>"),
       "Ongeldig getal: twee"},
      {"an amount with an exponent",
       invoice("<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount>1e3</cbc:TaxExclusiveAmount></cac:LegalMonetaryTotal>"),
       "Ongeldig getal: 1e3"},
      {"an untrimmed CDATA number keeps its spaces in the message",
       invoice("<cac:InvoiceLine><cbc:LineExtensionAmount><![CDATA[ 1.2.3 ]]></cbc:LineExtensionAmount>"
               "</cac:InvoiceLine>"),
       "Ongeldig getal:  1.2.3 "},
      {"a mismatched end tag", invoice("<cbc:Note>x</cbc:Nota>"), "XML-parsefout: "},
      {"an undeclared entity", invoice("<cbc:Note>&nbsp;</cbc:Note>"), "XML-parsefout: "},
      {"a character XML forbids", invoice("<cbc:Note>&#1;</cbc:Note>"), "XML-parsefout: "},
      {"a document cut short", std::string(kOpen) + "<cbc:ID>F1</cbc:ID><cac:InvoiceLine>", "XML-parsefout: "},
      {"declared entities (billion laughs)",
       "<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
           invoice("<cbc:Note>&b;</cbc:Note>"),
       "XML-parsefout: "},
      {"an external entity",
       "<!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + invoice("<cbc:Note>&x;</cbc:Note>"),
       "XML-parsefout: "},
      {"an external DTD", "<!DOCTYPE Invoice SYSTEM \"http://127.0.0.1:9/ubl.dtd\">" + invoice(""), "XML-parsefout: "},
  };
  for (const auto& c : cases) {
    auto read = parse_ubl_invoice(c.document);
    ASSERT_FALSE(read) << c.name;
    std::string shown = read.error().display();
    if (c.display.ends_with(": ")) {
      EXPECT_TRUE(shown.starts_with(c.display)) << c.name << ": " << shown;
      EXPECT_GT(shown.size(), c.display.size()) << c.name << ": the reader's own description is missing";
    } else {
      EXPECT_EQ(shown, c.display) << c.name;
    }
  }
}

TEST(UblReaderTest, DecimalsAreTrimmedOfUnicodeSpaceAndKeepTheirScale) {
  const struct {
    std::string_view text;
    std::string_view expected;  // "" when refused
  } cases[] = {{"21.00", "21.00"}, {"\xC2\xA0-4.5\xE2\x80\x83", "-4.5"},
               {"+7", "7"},        {".5", "0.5"},
               {"", ""},           {"  ", ""},
               {"1.000,00", ""},   {"12 50", ""}};
  for (const auto& c : cases) {
    auto value = parse_ubl_decimal(c.text);
    if (c.expected.empty()) {
      ASSERT_FALSE(value) << c.text;
      EXPECT_EQ(value.error().display(), "Ongeldig getal: " + std::string(c.text));
    } else {
      ASSERT_TRUE(value) << c.text;
      EXPECT_EQ(value->to_string(), c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace mendavor::ubl
