// The UBL purchase-invoice reader: the pull loop over the shared XML reader, and the two match
// tables (outside a line, inside a line) applied to the text buffer.
#include "ubl/ubl_reader.h"

#include "core/validation.h"
#include "xml/reader.h"
#include "xml/white_space.h"

namespace mendavor::ubl {
namespace {

using xml::trim_xml_space;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// libxml2's codes for a document without a root element: empty or bare text ("Start tag
// expected"), or a prolog and nothing after it ("Extra content at the end of the document").
constexpr int kDocumentEmpty = 4;
constexpr int kDocumentEnd = 5;

UblParseError error_of(UblParseError::Kind kind, std::string detail) {
  return {kind, std::move(detail)};
}

// The part of a tag name after its first colon, or the whole name.
std::string_view local_of(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<Date> date_of(std::string_view text) {
  auto date = parse_date(text, "%Y-%m-%d");
  return date ? std::optional<Date>(*date) : std::nullopt;
}

// The walk's state: the record, the open elements, the text since the last tag, the open line.
class InvoiceWalk {
 public:
  UblResult<void> start(std::string_view name) {
    std::string_view local = local_of(name);
    if (local == "InvoiceLine") line_ = ParsedUblLine{};
    if (local == "AccountingSupplierParty") ++supplier_depth_;
    stack_.emplace_back(local);
    buffer_.clear();
    return {};
  }

  void end(std::string_view name) {
    std::string_view local = local_of(name);
    if (local == "InvoiceLine" && line_) {
      invoice_.lines.push_back(std::move(*line_));
      line_.reset();
    }
    if (!stack_.empty()) {
      if (stack_.back() == "AccountingSupplierParty") --supplier_depth_;
      stack_.pop_back();
    }
    buffer_.clear();
  }

  UblResult<void> text(std::string_view piece) {
    buffer_ += piece;
    return match();
  }

  // Any other event: the buffer matched again, which changes nothing it already set.
  UblResult<void> other() { return buffer_.empty() ? UblResult<void>{} : match(); }

  UblResult<ParsedUblInvoice> finish() && {
    if (invoice_.invoice_id.empty()) return std::unexpected(error_of(UblParseError::Kind::MissingField, "ID"));
    if (invoice_.supplier_name.empty()) {
      return std::unexpected(error_of(UblParseError::Kind::MissingField, "AccountingSupplierParty/Party/PartyName"));
    }
    return std::move(invoice_);
  }

 private:
  UblResult<void> read_number(Decimal& target) const {
    auto value = parse_ubl_decimal(buffer_);
    if (!value) return std::unexpected(std::move(value.error()));
    target = *value;
    return {};
  }

  UblResult<void> match() {
    if (buffer_.empty() || stack_.empty()) return {};
    const std::string& element = stack_.back();
    std::string_view parent = stack_.size() >= 2 ? std::string_view(stack_[stack_.size() - 2]) : std::string_view();
    return line_ ? match_line(*line_, element, parent) : match_header(element, parent);
  }

  UblResult<void> match_header(std::string_view element, std::string_view parent) {
    ParsedUblInvoice& in = invoice_;
    const bool in_supplier = supplier_depth_ > 0;
    if (element == "ID" && parent == "Invoice") {
      in.invoice_id = buffer_;
    } else if (element == "IssueDate" && !in_supplier) {
      in.issue_date = date_of(buffer_);
    } else if (element == "DueDate") {
      in.due_date = date_of(buffer_);
    } else if (element == "DocumentCurrencyCode") {
      in.currency = buffer_;
    } else if (element == "BuyerReference") {
      in.buyer_reference = buffer_;
    } else if (element == "Note") {
      if (!in.note) in.note = buffer_;
    } else if (element == "TaxAmount" && parent == "TaxTotal") {
      // The first non-zero total stays; a zero one gives way to a later total.
      if (in.tax_amount.is_zero()) return read_number(in.tax_amount);
    } else if (element == "PayableAmount" && parent == "LegalMonetaryTotal") {
      return read_number(in.payable_amount);
    } else if (element == "TaxExclusiveAmount" && parent == "LegalMonetaryTotal") {
      return read_number(in.tax_exclusive_amount);
    } else if (in_supplier && ((element == "Name" && parent == "PartyName") ||
                               (element == "RegistrationName" && parent == "PartyLegalEntity"))) {
      if (in.supplier_name.empty()) in.supplier_name = buffer_;
    } else if (in_supplier && element == "CompanyID" && parent == "PartyTaxScheme") {
      if (!in.supplier_vat_id) in.supplier_vat_id = buffer_;
    } else if (in_supplier && element == "CompanyID" && parent == "PartyLegalEntity") {
      if (!in.supplier_reg_number) in.supplier_reg_number = buffer_;
    }
    return {};
  }

  UblResult<void> match_line(ParsedUblLine& line, std::string_view element, std::string_view parent) {
    if ((element == "Name" || element == "Description") && parent == "Item") {
      if (line.description.empty()) line.description = buffer_;
    } else if (element == "ID" && parent == "InvoiceLine") {
      line.line_id = buffer_;
    } else if (element == "InvoicedQuantity" && parent == "InvoiceLine") {
      return read_number(line.quantity);
    } else if (element == "LineExtensionAmount" && parent == "InvoiceLine") {
      return read_number(line.net_amount);
    } else if (element == "Percent" && parent == "ClassifiedTaxCategory") {
      auto percent = parse_ubl_decimal(buffer_);
      line.vat_percent = percent ? std::optional<Decimal>(*percent) : std::nullopt;
    }
    return {};
  }

  ParsedUblInvoice invoice_;
  std::vector<std::string> stack_;
  int supplier_depth_ = 0;  // open AccountingSupplierParty elements
  std::string buffer_;
  std::optional<ParsedUblLine> line_;
};

}  // namespace

std::string UblParseError::display() const {
  switch (kind) {
    case Kind::Xml: return "XML-parsefout: " + detail;
    case Kind::InvalidNumber: return "Ongeldig getal: " + detail;
    case Kind::MissingField: return "Ontbrekend veld: " + detail;
  }
  return detail;
}

UblResult<Decimal> parse_ubl_decimal(std::string_view text) {
  std::string_view number = trim_white_space(text);
  auto value = Decimal::parse(number);
  if (!value || number.empty()) return std::unexpected(error_of(UblParseError::Kind::InvalidNumber, std::string(text)));
  return *value;
}

UblResult<ParsedUblInvoice> parse_ubl_invoice(std::string_view xml) {
  if (xml.starts_with(kBom)) xml.remove_prefix(kBom.size());
  InvoiceWalk walk;
  // Nothing but white space: no element at all, which libxml2 would call an empty document.
  if (trim_xml_space(xml).empty()) return std::move(walk).finish();

  xml::MemoryInput input(xml);
  auto xml_error = [](const DomainError& error) { return error_of(UblParseError::Kind::Xml, error.text()); };
  auto wording = [](const xml::Fault& fault) {
    switch (fault.kind) {
      case xml::Fault::Kind::Doctype: return DomainError::import_error("a document type declaration is not allowed");
      case xml::Fault::Kind::Refused: return DomainError::import_error(fault.refusal);
      case xml::Fault::Kind::Input: break;
      case xml::Fault::Kind::Malformed: return DomainError::import_error(fault.message);
    }
    return DomainError::import_error("the input could not be read");
  };
  auto reader = xml::Reader::open(input, wording, /*utf8=*/true);
  if (!reader) return std::unexpected(xml_error(reader.error()));
  bool seen_element = false;
  while (true) {
    auto more = reader->next();
    if (!more) {
      // A prolog without a root element reads as a document without any element.
      const xml::Fault& fault = reader->fault();
      if (!seen_element && fault.kind == xml::Fault::Kind::Malformed &&
          (fault.code == kDocumentEmpty || fault.code == kDocumentEnd)) {
        break;
      }
      return std::unexpected(xml_error(more.error()));
    }
    if (!*more) break;
    UblResult<void> step;
    if (reader->is_start()) {
      seen_element = true;
      // An empty element is neither pushed nor closes anything.
      step = reader->is_empty_element() ? walk.other() : walk.start(reader->qualified_name());
    } else if (reader->is_end()) {
      walk.end(reader->qualified_name());
    } else if (reader->is_cdata()) {
      step = walk.text(reader->value());
    } else if (reader->is_text()) {
      std::string_view piece = trim_xml_space(reader->value());
      if (!piece.empty()) step = walk.text(piece);
    } else {
      step = walk.other();
    }
    if (!step) return std::unexpected(std::move(step.error()));
  }
  return std::move(walk).finish();
}

}  // namespace mendavor::ubl
