// The UBL purchase-invoice reader: the pull loop over the shared XML reader, and the match tables
// applied to the text buffer: the header's, and those of the open line, allowance or charge and
// VAT subtotal.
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

bool is_document(std::string_view local) {
  return local == "Invoice" || local == "CreditNote";
}
bool is_line(std::string_view local) {
  return local == "InvoiceLine" || local == "CreditNoteLine";
}

// A percentage that is no number leaves the percentage absent rather than failing the document:
// no amount is computed from it.
std::optional<Decimal> percent_of(std::string_view text) {
  auto percent = parse_ubl_decimal(text);
  return percent ? std::optional<Decimal>(*percent) : std::nullopt;
}

// One `cac:TaxTotal`: its amount as written (read only when it is the total that counts) and its
// breakdown.
struct TaxTotalRead {
  std::optional<std::string> amount_text;
  std::vector<ParsedVatSubtotal> subtotals;
};

// The walk's state: the record, the open elements, the text since the last tag, and the one
// aggregate being filled (a line, an allowance or charge, a tax total and its subtotal).
class InvoiceWalk {
 public:
  UblResult<void> start(std::string_view name) {
    std::string_view local = local_of(name);
    const std::size_t depth = stack_.size() + 1;
    if (is_line(local)) {
      line_ = ParsedUblLine{};
    } else if (!line_ && !charge_ && !total_depth_ && local == "AllowanceCharge") {
      charge_ = ParsedAllowanceCharge{};
      charge_depth_ = depth;
    } else if (!line_ && !charge_ && !total_depth_ && local == "TaxTotal") {
      totals_.emplace_back();
      total_depth_ = depth;
    } else if (total_depth_ && !subtotal_ && local == "TaxSubtotal") {
      subtotal_ = ParsedVatSubtotal{};
      subtotal_depth_ = depth;
    }
    if (local == "CreditNote") invoice_.document_type = "CreditNote";
    if (local == "AccountingSupplierParty") ++supplier_depth_;
    stack_.emplace_back(local);
    buffer_.clear();
    return {};
  }

  void end(std::string_view name) {
    std::string_view local = local_of(name);
    const std::size_t depth = stack_.size();
    if (is_line(local) && line_) {
      invoice_.lines.push_back(std::move(*line_));
      line_.reset();
    } else if (charge_ && depth == charge_depth_) {
      if (!charge_->reason) charge_->reason = std::move(charge_reason_code_);
      charge_reason_code_.reset();
      invoice_.allowance_charges.push_back(std::move(*charge_));
      charge_.reset();
    } else if (subtotal_ && depth == subtotal_depth_) {
      totals_.back().subtotals.push_back(std::move(*subtotal_));
      subtotal_.reset();
    } else if (total_depth_ && depth == total_depth_) {
      total_depth_ = 0;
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
    TRY(take_tax_total());
    return std::move(invoice_);
  }

 private:
  UblResult<void> read_number(Decimal& target) const {
    auto value = parse_ubl_decimal(buffer_);
    if (!value) return std::unexpected(std::move(value.error()));
    target = *value;
    return {};
  }
  UblResult<void> read_number(std::optional<Decimal>& target) const {
    Decimal value;
    auto read = read_number(value);
    if (read) target = value;
    return read;
  }

  // The total that has the breakdown is the one in the document currency; without any breakdown
  // the first total that is not zero counts (a later one is not read).
  UblResult<void> take_tax_total() {
    for (TaxTotalRead& total : totals_) {
      if (total.subtotals.empty()) continue;
      if (total.amount_text) invoice_.tax_amount = TRY(parse_ubl_decimal(*total.amount_text));
      invoice_.vat_breakdown = std::move(total.subtotals);
      return {};
    }
    for (const TaxTotalRead& total : totals_) {
      if (!total.amount_text) continue;
      invoice_.tax_amount = TRY(parse_ubl_decimal(*total.amount_text));
      if (!invoice_.tax_amount.is_zero()) break;
    }
    return {};
  }

  UblResult<void> match() {
    if (buffer_.empty() || stack_.empty()) return {};
    const std::string& element = stack_.back();
    const std::size_t size = stack_.size();
    std::string_view parent = size >= 2 ? std::string_view(stack_[size - 2]) : std::string_view();
    std::string_view grandparent = size >= 3 ? std::string_view(stack_[size - 3]) : std::string_view();
    if (line_) return match_line(*line_, element, parent);
    if (charge_) return match_charge(*charge_, element, parent);
    if (subtotal_) return match_subtotal(*subtotal_, element, parent);
    if (total_depth_) {
      if (element == "TaxAmount" && parent == "TaxTotal") totals_.back().amount_text = buffer_;
      return {};
    }
    return match_header(element, parent, grandparent);
  }

  UblResult<void> match_header(std::string_view element, std::string_view parent, std::string_view grandparent) {
    ParsedUblInvoice& in = invoice_;
    const bool in_supplier = supplier_depth_ > 0;
    if (element == "ID" && is_document(parent)) {
      in.invoice_id = buffer_;
    } else if (element == "IssueDate" && is_document(parent)) {
      in.issue_date = date_of(buffer_);
    } else if (element == "DueDate") {
      in.due_date = date_of(buffer_);
    } else if (element == "PaymentDueDate" && parent == "PaymentMeans") {
      // A credit note states its due date with the payment means.
      if (!in.due_date) in.due_date = date_of(buffer_);
    } else if ((element == "InvoiceTypeCode" || element == "CreditNoteTypeCode") && is_document(parent)) {
      in.type_code = buffer_;
    } else if (element == "ID" && parent == "InvoiceDocumentReference" && grandparent == "BillingReference") {
      if (!in.billing_reference) in.billing_reference = buffer_;
    } else if (element == "DocumentCurrencyCode") {
      in.currency = buffer_;
    } else if (element == "BuyerReference") {
      in.buyer_reference = buffer_;
    } else if (element == "Note") {
      if (!in.note) in.note = buffer_;
    } else if (parent == "LegalMonetaryTotal") {
      return match_total(element);
    } else if (in_supplier) {
      match_supplier(element, parent);
    }
    return {};
  }

  UblResult<void> match_total(std::string_view element) {
    ParsedUblInvoice& in = invoice_;
    if (element == "PayableAmount") return read_number(in.payable_amount);
    if (element == "TaxExclusiveAmount") return read_number(in.tax_exclusive_amount);
    if (element == "TaxInclusiveAmount") return read_number(in.tax_inclusive_amount);
    if (element == "AllowanceTotalAmount") return read_number(in.allowance_total_amount);
    if (element == "ChargeTotalAmount") return read_number(in.charge_total_amount);
    if (element == "PrepaidAmount") return read_number(in.prepaid_amount);
    if (element == "PayableRoundingAmount") return read_number(in.payable_rounding_amount);
    return {};
  }

  void match_supplier(std::string_view element, std::string_view parent) {
    ParsedUblInvoice& in = invoice_;
    if ((element == "Name" && parent == "PartyName") ||
        (element == "RegistrationName" && parent == "PartyLegalEntity")) {
      if (in.supplier_name.empty()) in.supplier_name = buffer_;
    } else if (element == "CompanyID" && parent == "PartyTaxScheme") {
      if (!in.supplier_vat_id) in.supplier_vat_id = buffer_;
    } else if (element == "CompanyID" && parent == "PartyLegalEntity") {
      if (!in.supplier_reg_number) in.supplier_reg_number = buffer_;
    }
  }

  UblResult<void> match_line(ParsedUblLine& line, std::string_view element, std::string_view parent) {
    if ((element == "Name" || element == "Description") && parent == "Item") {
      if (line.description.empty()) line.description = buffer_;
    } else if (element == "ID" && is_line(parent)) {
      line.line_id = buffer_;
    } else if ((element == "InvoicedQuantity" || element == "CreditedQuantity") && is_line(parent)) {
      return read_number(line.quantity);
    } else if (element == "LineExtensionAmount" && is_line(parent)) {
      return read_number(line.net_amount);
    } else if (element == "Percent" && parent == "ClassifiedTaxCategory") {
      line.vat_percent = percent_of(buffer_);
    } else if (element == "ID" && parent == "ClassifiedTaxCategory") {
      line.vat_category = buffer_;
    }
    return {};
  }

  UblResult<void> match_charge(ParsedAllowanceCharge& charge, std::string_view element, std::string_view parent) {
    if (parent == "AllowanceCharge") {
      if (element == "ChargeIndicator") {
        std::string_view indicator = trim_white_space(buffer_);
        charge.is_charge = indicator == "true" || indicator == "1";
      } else if (element == "Amount") {
        return read_number(charge.amount);
      } else if (element == "AllowanceChargeReason") {
        if (!charge.reason) charge.reason = buffer_;
      } else if (element == "AllowanceChargeReasonCode") {
        if (!charge_reason_code_) charge_reason_code_ = buffer_;
      }
    } else if (parent == "TaxCategory") {
      if (element == "Percent") charge.vat_percent = percent_of(buffer_);
      if (element == "ID") charge.vat_category = buffer_;
    }
    return {};
  }

  UblResult<void> match_subtotal(ParsedVatSubtotal& subtotal, std::string_view element, std::string_view parent) {
    if (parent == "TaxSubtotal") {
      if (element == "TaxableAmount") return read_number(subtotal.taxable_amount);
      if (element == "TaxAmount") return read_number(subtotal.tax_amount);
    } else if (parent == "TaxCategory") {
      if (element == "Percent") subtotal.vat_percent = percent_of(buffer_);
      if (element == "ID") subtotal.vat_category = buffer_;
    }
    return {};
  }

  ParsedUblInvoice invoice_;
  std::vector<std::string> stack_;
  int supplier_depth_ = 0;  // open AccountingSupplierParty elements
  std::string buffer_;
  std::optional<ParsedUblLine> line_;
  std::optional<ParsedAllowanceCharge> charge_;
  std::optional<std::string> charge_reason_code_;
  std::size_t charge_depth_ = 0;  // the stack depth of the open AllowanceCharge
  std::vector<TaxTotalRead> totals_;
  std::size_t total_depth_ = 0;  // of the open TaxTotal; 0 while none is open
  std::optional<ParsedVatSubtotal> subtotal_;
  std::size_t subtotal_depth_ = 0;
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
