// A Peppol purchase invoice read for review: what it says, the relation its supplier is, and a
// proposed purchase booking. Nothing is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"
#include "ubl/supplier_match.h"
#include "ubl/ubl_reader.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::ubl {

// The accounts of a proposal: the company's settings `default_debit_account` (44999),
// `default_vat_input_account` (15030) and `default_creditor_account` (16000).
struct ProposalAccounts {
  std::string expense;
  std::string vat_input;
  std::string creditor;
};

// One line of the proposal. An expense line carries `vat_percent` (null when the invoice line has
// none); the creditor line carries `relation_id` (null without a matched relation) and
// `invoice_ref`; the input VAT line neither.
struct DraftLine {
  std::int64_t line_nr = 0;
  std::string account_id;
  std::string description;
  Decimal amount;
  std::string debit_credit;  // "Debit" or "Credit"
  std::optional<std::optional<Decimal>> vat_percent;
  std::optional<std::optional<std::string>> relation_id;
  std::optional<std::string> invoice_ref;
};

struct PurchaseDraft {
  std::string journal_id_suggestion = "INK";
  std::string description;  // "{supplier} — {invoice id}"
  std::optional<Date> date;
  std::optional<Date> due_date;
  std::vector<DraftLine> lines;
};

// What the upload answers.
struct PurchaseInvoiceReading {
  std::optional<std::string> filename;
  ParsedUblInvoice extracted;
  std::optional<MatchedRelation> matched_relation;
  PurchaseDraft draft;
  std::string raw_xml;
};

// The document as UTF-8: a UTF-16 one (with or without its byte-order mark) decoded, so that the
// XML reader's scan reads its markup (a document type among it); any other with U+FFFD for bad
// bytes.
std::string document_text(std::string_view bytes);

// The proposed purchase booking: an expense line per invoice line, the input VAT when the tax is
// above zero, the creditor last with the payable amount (the proposal need not balance).
PurchaseDraft propose_purchase_booking(const ParsedUblInvoice& invoice, const ProposalAccounts& accounts,
                                       const std::optional<MatchedRelation>& relation);

// `document` (UTF-8) read as a purchase invoice of `company_id`, with its supplier's relation and
// the proposal over the company's accounts. Validation "error.peppol.parse|{reason}" when it is no
// UBL invoice.
Result<PurchaseInvoiceReading> read_purchase_invoice(storage::Pool& pool, std::string_view company_id,
                                                     std::string document, std::optional<std::string> filename);

}  // namespace mendavor::ubl
