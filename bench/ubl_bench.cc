// The UBL purchase-invoice reader against a bare libxml2 pull pass over the same bytes.
//
// A generated Peppol invoice of N lines (each with its ID, quantity, amount, item name and VAT
// category) read by parse_ubl_invoice, and by a bare xmlTextReader loop that only visits every
// node (nothing matched, nothing kept). The default of 50,000 lines (23 MiB) is close to the upload's
// 25 MiB limit. One run each, in the same process.
//
//   build/bench/ubl_bench [lines=50000]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_xml_pass.h"
#include "core/log.h"
#include "ubl/ubl_reader.h"

using namespace mendavor;
namespace {

std::string invoice_file(int n) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:"
      "Invoice-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
      "<cbc:ID>BENCH-1</cbc:ID><cbc:IssueDate>2024-03-05</cbc:IssueDate><cbc:DocumentCurrencyCode>EUR"
      "</cbc:DocumentCurrencyCode><cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Groothandel BV"
      "</cbc:Name></cac:PartyName><cac:PartyTaxScheme><cbc:CompanyID>NL001234567B01</cbc:CompanyID>"
      "</cac:PartyTaxScheme></cac:Party></cac:AccountingSupplierParty>\n"
      "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">21.00</cbc:TaxAmount></cac:TaxTotal>"
      "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>"
      "</cac:LegalMonetaryTotal>\n";
  for (int i = 0; i < n; ++i) {
    text += fmt::format(
        "<cac:InvoiceLine><cbc:ID>{}</cbc:ID><cbc:InvoicedQuantity unitCode=\"C62\">{}</cbc:InvoicedQuantity>"
        "<cbc:LineExtensionAmount currencyID=\"EUR\">{}.{:02}</cbc:LineExtensionAmount><cac:Item><cbc:Name>Artikel {}"
        "</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>21</cbc:Percent><cac:TaxScheme>"
        "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount "
        "currencyID=\"EUR\">{}.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>\n",
        i + 1, 1 + i % 7, 10 + i % 900, i % 100, i, 10 + i % 900);
  }
  return text + "</Invoice>\n";
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  std::string text = invoice_file(n);
  std::printf("%d lines: UBL invoice %.1f MiB; one run each\n", n, text.size() / 1048576.0);

  return time_against_bare_pass("ubl", text, [&]() -> std::string {
    auto invoice = ubl::parse_ubl_invoice(text);
    if (!invoice) return invoice.error().display();
    return invoice->lines.size() == static_cast<std::size_t>(n) ? "" : "line count";
  });
}
