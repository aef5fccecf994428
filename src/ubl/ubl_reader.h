// Reading one UBL purchase invoice (as it arrives over Peppol) into a flat record: the invoice
// number and dates, the currency, the supplier, three totals, a note and the lines. One pass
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

struct ParsedUblLine {
  std::string line_id;      // empty when the line has no ID
  std::string description;  // empty when the line has none
  Decimal quantity{1};      // 1 when the line has no quantity
  Decimal net_amount;
  std::optional<Decimal> vat_percent;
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
// byte-order mark is skipped). Failure: Xml for a document the reader refuses (malformed, a
// mismatched end tag, a reference other than the five predefined entities and character
// references, a document type declaration); InvalidNumber for an amount or quantity that is no
// decimal number; MissingField "ID" or "AccountingSupplierParty/Party/PartyName".
UblResult<ParsedUblInvoice> parse_ubl_invoice(std::string_view xml);

// The text without Unicode white space at both ends, read as sign, digits and at most one point.
// Failure: InvalidNumber carrying the text as given.
UblResult<Decimal> parse_ubl_decimal(std::string_view text);

}  // namespace mendavor::ubl
