// Reading one UBL purchase invoice or credit note (as it arrives over Peppol) into a flat record:
// the document's number, type and dates, the currency, the supplier, the totals, a note, the
// lines, the allowances and charges on the whole document and the VAT breakdown. One pass
// with the shared hardened pull reader (no DTD, no entity expansion, no network), a stack of the
// open elements' local names and one text buffer; namespaces and prefixes play no part.
// Pure: no storage, no files, no logging; thread-safe.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor::ubl {

// An invoice line (`InvoiceLine`) or credit note line (`CreditNoteLine`). Its net amount is after
// the line's own allowances and charges and may be negative (a return).
struct ParsedUblLine {
  std::string line_id;      // empty when the line has no ID
  std::string description;  // empty when the line has none
  Decimal quantity{1};      // 1 when the line has no quantity
  Decimal net_amount;
  std::optional<Decimal> vat_percent;
  std::optional<std::string> vat_category;  // the VAT category code (S, Z, E, AE, K, G, O, L, M)
};

// An allowance or charge on the whole document (`cac:AllowanceCharge` directly under the
// document), with the VAT category it falls in.
struct ParsedAllowanceCharge {
  bool is_charge = false;  // ChargeIndicator "true"; an allowance otherwise
  Decimal amount;
  std::optional<std::string> reason;  // AllowanceChargeReason, else AllowanceChargeReasonCode
  std::optional<Decimal> vat_percent;
  std::optional<std::string> vat_category;
};

// One rate of the VAT breakdown (`cac:TaxSubtotal`).
struct ParsedVatSubtotal {
  Decimal taxable_amount;
  Decimal tax_amount;
  std::optional<Decimal> vat_percent;
  std::optional<std::string> vat_category;
};

// Decimals keep the scale the document wrote (21.00 stays 21.00). Optional texts are absent or
// not empty.
struct ParsedUblInvoice {
  std::string invoice_id;  // never empty in a returned record
  std::optional<Date> issue_date;
  std::optional<Date> due_date;
  std::string currency = "EUR";
  std::string supplier_name;  // never empty in a returned record
  std::optional<std::string> supplier_vat_id;
  std::optional<std::string> supplier_reg_number;
  std::optional<std::string> buyer_reference;
  Decimal payable_amount;
  Decimal tax_exclusive_amount;
  Decimal tax_amount;
  std::optional<std::string> note;
  std::vector<ParsedUblLine> lines;
  // The document element: "Invoice" or "CreditNote".
  std::string document_type = "Invoice";
  std::optional<std::string> type_code;          // InvoiceTypeCode or CreditNoteTypeCode
  std::optional<std::string> billing_reference;  // the first invoice the document refers to
  std::optional<Decimal> tax_inclusive_amount;   // absent when the document gives none
  Decimal allowance_total_amount;
  Decimal charge_total_amount;
  Decimal prepaid_amount;
  Decimal payable_rounding_amount;
  std::vector<ParsedAllowanceCharge> allowance_charges;
  // The breakdown of the VAT total in the document currency: of the first `cac:TaxTotal` that has
  // subtotals (a second total without them is the VAT in the tax currency).
  std::vector<ParsedVatSubtotal> vat_breakdown;

  // A credit note document, or an invoice typed as a credit note (381).
  bool is_credit_note() const { return document_type == "CreditNote" || type_code == "381"; }
};

// Why a document could not be read. display() is the only form callers report.
struct UblParseError {
  enum class Kind { Xml, InvalidNumber, MissingField };
  Kind kind = Kind::Xml;
  std::string detail;  // the reader's description, the text as read, or the missing field's name

  // "XML-parsefout: {reason}", "Ongeldig getal: {text}" or "Ontbrekend veld: {name}".
  std::string display() const;
};

template <class T>
using UblResult = std::expected<T, UblParseError>;

// Reads `xml` (UTF-8 already: an encoding named in the XML declaration is not honoured; a leading
// byte-order mark is skipped). The document element is `Invoice` or `CreditNote`, also inside an
// envelope; its own `cbc:ID`, `cbc:IssueDate` and type code count, never a referenced
// document's. `tax_amount` is the total that has the breakdown; without any breakdown, the first
// total that is not zero. Failure: Xml for a document the reader refuses (malformed, a
// mismatched end tag, a reference other than the five predefined entities and character
// references, a document type declaration); InvalidNumber for an amount or quantity that is no
// decimal number; MissingField "ID" or "AccountingSupplierParty/Party/PartyName".
UblResult<ParsedUblInvoice> parse_ubl_invoice(std::string_view xml);

// The text without Unicode white space at both ends, read as sign, digits and at most one point.
// Failure: InvalidNumber carrying the text as given.
UblResult<Decimal> parse_ubl_decimal(std::string_view text);

}  // namespace mendavor::ubl
