// Writing the UBL sales invoice: the document's fixed lines and the party blocks.
#include "ubl/ubl_invoice_xml.h"

#include "json/utf8.h"
#include "xml/escape.h"

namespace mendavor::ubl {
namespace {

constexpr std::string_view kDefaultItemName = "Diensten/goederen volgens factuur";

void indent(std::string& out, int spaces) {
  out.append(static_cast<std::size_t>(spaces), ' ');
}

// A fixed line.
void line(std::string& out, int spaces, std::string_view text) {
  indent(out, spaces);
  out += text;
  out += '\n';
}

// A line of an opening text, a value escaped, and a closing text.
void value_line(std::string& out, int spaces, std::string_view open, std::string_view value, std::string_view close) {
  indent(out, spaces);
  out += open;
  xml::append_escaped_text(out, value, xml::Forbidden::Drop);
  out += close;
  out += '\n';
}

// `<cbc:{name} currencyID="{currency}">{amount}</cbc:{name}>`.
void amount_line(std::string& out, int spaces, std::string_view name, std::string_view currency,
                 const Decimal& amount) {
  indent(out, spaces);
  out += "<cbc:";
  out += name;
  out += " currencyID=\"";
  xml::append_escaped_text(out, currency, xml::Forbidden::Drop);
  out += "\">";
  out += ubl_amount_text(amount);
  out += "</cbc:";
  out += name;
  out += ">\n";
}

// The category block of the whole VAT, under the subtotal and under the one invoice line alike.
void tax_category(std::string& out, std::string_view element, std::string_view category, std::string_view percent) {
  line(out, 6, "<cac:" + std::string(element) + ">");
  value_line(out, 8, "<cbc:ID>", category, "</cbc:ID>");
  value_line(out, 8, "<cbc:Percent>", percent, "</cbc:Percent>");
  line(out, 8, "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>");
  line(out, 6, "</cac:" + std::string(element) + ">");
}

bool present(const std::optional<std::string>& value) {
  return value && !value->empty();
}

}  // namespace

std::string ubl_amount_text(const Decimal& amount) {
  Decimal rounded = amount.round_dp(2);
  // Padded as text: rescaling a value of 96 significant bits could overflow.
  std::string text = rounded.to_string();
  if (rounded.scale() == 0) text += ".00";
  if (rounded.scale() == 1) text += "0";
  return text;
}

std::string ubl_file_name(std::string_view invoice_number) {
  std::string name = "invoice-";
  const char* p = invoice_number.data();
  const char* end = p + invoice_number.size();
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      name += static_cast<char>(c);
      ++p;
      continue;
    }
    name += '_';
    std::size_t length = c >= 0x80 ? json::utf8_sequence_length(p, end) : 1;
    p += length == 0 ? 1 : length;
  }
  name += ".xml";
  return name;
}

void write_ubl_party(std::string& out, const UblParty& party) {
  constexpr int kPrefix = 4;
  line(out, kPrefix, "<cac:Party>");
  if (party.email) value_line(out, kPrefix + 2, "<cbc:EndpointID schemeID=\"EM\">", *party.email, "</cbc:EndpointID>");
  value_line(out, kPrefix + 2, "<cac:PartyName><cbc:Name>", party.name, "</cbc:Name></cac:PartyName>");
  line(out, kPrefix + 2, "<cac:PostalAddress>");
  if (present(party.street)) value_line(out, kPrefix + 4, "<cbc:StreetName>", *party.street, "</cbc:StreetName>");
  if (present(party.city)) value_line(out, kPrefix + 4, "<cbc:CityName>", *party.city, "</cbc:CityName>");
  if (present(party.postal_zone)) {
    value_line(out, kPrefix + 4, "<cbc:PostalZone>", *party.postal_zone, "</cbc:PostalZone>");
  }
  value_line(out, kPrefix + 4, "<cac:Country><cbc:IdentificationCode>", party.country,
             "</cbc:IdentificationCode></cac:Country>");
  line(out, kPrefix + 2, "</cac:PostalAddress>");
  if (party.tax_id) {
    line(out, kPrefix + 2, "<cac:PartyTaxScheme>");
    value_line(out, kPrefix + 4, "<cbc:CompanyID>", *party.tax_id, "</cbc:CompanyID>");
    line(out, kPrefix + 4, "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>");
    line(out, kPrefix + 2, "</cac:PartyTaxScheme>");
  }
  line(out, kPrefix + 2, "<cac:PartyLegalEntity>");
  value_line(out, kPrefix + 4, "<cbc:RegistrationName>", party.name, "</cbc:RegistrationName>");
  if (party.legal_id) {
    value_line(out, kPrefix + 4, "<cbc:CompanyID schemeID=\"0106\">", *party.legal_id, "</cbc:CompanyID>");
  }
  line(out, kPrefix + 2, "</cac:PartyLegalEntity>");
  line(out, kPrefix, "</cac:Party>");
}

std::string build_ubl_invoice_xml(const UblInvoiceData& data) {
  std::string out;
  out.reserve(2048);
  const std::string_view currency = data.currency;
  const std::string percent = ubl_amount_text(data.vat_percent);
  line(out, 0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  line(out, 0,
       R"(<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
       R"(xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
       R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">)");
  value_line(out, 2, "<cbc:CustomizationID>", kCustomizationId, "</cbc:CustomizationID>");
  value_line(out, 2, "<cbc:ProfileID>", kProfileId, "</cbc:ProfileID>");
  value_line(out, 2, "<cbc:ID>", data.invoice_number, "</cbc:ID>");
  value_line(out, 2, "<cbc:IssueDate>", format_date(data.issue_date), "</cbc:IssueDate>");
  value_line(out, 2, "<cbc:DueDate>", format_date(data.due_date), "</cbc:DueDate>");
  line(out, 2, "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>");
  if (!data.note.empty()) value_line(out, 2, "<cbc:Note>", data.note, "</cbc:Note>");
  value_line(out, 2, "<cbc:DocumentCurrencyCode>", currency, "</cbc:DocumentCurrencyCode>");

  line(out, 2, "<cac:AccountingSupplierParty>");
  write_ubl_party(out, data.supplier);
  line(out, 2, "</cac:AccountingSupplierParty>");
  line(out, 2, "<cac:AccountingCustomerParty>");
  if (data.customer) {
    write_ubl_party(out, *data.customer);
  } else {
    write_ubl_party(out, UblParty{.name = std::string(kUnknownCustomer), .country = data.supplier.country});
  }
  line(out, 2, "</cac:AccountingCustomerParty>");

  if (data.supplier.iban) {
    line(out, 2, "<cac:PaymentMeans>");
    line(out, 4, "<cbc:PaymentMeansCode>30</cbc:PaymentMeansCode>");
    value_line(out, 4, "<cbc:PaymentID>", data.invoice_number, "</cbc:PaymentID>");
    line(out, 4, "<cac:PayeeFinancialAccount>");
    value_line(out, 6, "<cbc:ID>", *data.supplier.iban, "</cbc:ID>");
    line(out, 4, "</cac:PayeeFinancialAccount>");
    line(out, 2, "</cac:PaymentMeans>");
  }

  line(out, 2, "<cac:TaxTotal>");
  amount_line(out, 4, "TaxAmount", currency, data.vat_amount);
  line(out, 4, "<cac:TaxSubtotal>");
  amount_line(out, 6, "TaxableAmount", currency, data.net_amount);
  amount_line(out, 6, "TaxAmount", currency, data.vat_amount);
  tax_category(out, "TaxCategory", data.tax_category, percent);
  line(out, 4, "</cac:TaxSubtotal>");
  line(out, 2, "</cac:TaxTotal>");

  line(out, 2, "<cac:LegalMonetaryTotal>");
  amount_line(out, 4, "LineExtensionAmount", currency, data.net_amount);
  amount_line(out, 4, "TaxExclusiveAmount", currency, data.net_amount);
  // Added exactly; the loader refuses totals whose sum does not fit, so the fallback never shows.
  auto net_plus_vat = data.net_amount.checked_add(data.vat_amount);
  amount_line(out, 4, "TaxInclusiveAmount", currency, net_plus_vat.value_or(data.net_amount));
  amount_line(out, 4, "PayableAmount", currency, data.gross_amount);
  line(out, 2, "</cac:LegalMonetaryTotal>");

  line(out, 2, "<cac:InvoiceLine>");
  line(out, 4, "<cbc:ID>1</cbc:ID>");
  line(out, 4, R"(<cbc:InvoicedQuantity unitCode="C62">1</cbc:InvoicedQuantity>)");
  amount_line(out, 4, "LineExtensionAmount", currency, data.net_amount);
  line(out, 4, "<cac:Item>");
  value_line(out, 6, "<cbc:Name>", data.note.empty() ? kDefaultItemName : std::string_view(data.note), "</cbc:Name>");
  tax_category(out, "ClassifiedTaxCategory", data.tax_category, percent);
  line(out, 4, "</cac:Item>");
  line(out, 4, "<cac:Price>");
  amount_line(out, 6, "PriceAmount", currency, data.net_amount);
  line(out, 4, "</cac:Price>");
  line(out, 2, "</cac:InvoiceLine>");
  line(out, 0, "</Invoice>");
  return out;
}

}  // namespace mendavor::ubl
