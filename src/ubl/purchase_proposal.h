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

// The accounts of a proposal: the company's settings `default_debit_account` (44999) for the
// expense and `default_creditor_account` (16000) for the creditor; `default_vat_input_account`
// only where the company's VAT codes name no input-VAT account for a rate (no fixed default: an
// account number that is not the company's input VAT would book the VAT on something else).
struct ProposalAccounts {
  std::string expense;
  std::string creditor;
  std::optional<std::string> vat_input_fallback;
};

// The input-VAT account of one rate, as the company's VAT codes give it (none when no code does).
struct RateAccount {
  std::optional<Decimal> vat_percent;
  std::optional<std::string> account;
};

// What the company's books add to the document: the accounts, the purchase journal, the
// input-VAT accounts of the document's rates, and the exchange rate of a foreign currency.
struct ProposalBooks {
  ProposalAccounts accounts;
  std::string journal_id = "INK";
  std::vector<RateAccount> vat_accounts;
  std::string base_currency = "EUR";
  std::optional<Decimal> exchange_rate;  // of a foreign currency on the issue date, when stored
};

// One line of the proposal. An expense line and an input VAT line carry `vat_percent` (null when
// the document names no rate); the creditor line carries `relation_id` (null without a matched
// relation) and `invoice_ref`; the rounding and difference lines neither.
struct DraftLine {
  std::int64_t line_nr = 0;
  std::string account_id;  // empty when the books name no account for it (the notes say which)
  std::string description;
  Decimal amount;            // never negative: the side says which way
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
  std::string currency = "EUR";          // the document's; the lines' amounts are in it
  std::optional<Decimal> exchange_rate;  // a foreign currency's rate on the issue date; null when base or missing
  // What the reviewer must know or do, as "warning.peppol.{reason}|{name}={value}&...".
  std::vector<std::string> notes;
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

// The proposed purchase booking, which always balances: an expense line per VAT rate (the
// breakdown's taxable amount, so after the document's allowances and charges), the rounding on
// the expense account of the highest rate, the input VAT per rate from the breakdown, and the
// creditor last with the whole invoice (`TaxInclusiveAmount` + `PayableRoundingAmount`; a prepaid
// part was booked when it was paid and is matched against it). A negative amount goes to the other
// side; a credit note has every side swapped. Where the document's figures do not add up, a
// difference line on the expense account says so. Pure. Failure: Validation
// "error.peppol.amount_out_of_range" for sums beyond the exact-decimal range.
Result<PurchaseDraft> propose_purchase_booking(const ParsedUblInvoice& invoice, const ProposalBooks& books,
                                               const std::optional<MatchedRelation>& relation);

// The rates whose input VAT the proposal books (those of the breakdown with VAT, or of the lines
// when the document has no breakdown), each once, in document order.
std::vector<std::optional<Decimal>> proposal_vat_rates(const ParsedUblInvoice& invoice);

// `document` (UTF-8) read as a purchase invoice of `company_id`, with its supplier's relation and
// the proposal over the company's books (ledger/vat_accounts.h for the input VAT, the first
// purchase journal, the exchange rate of the issue date). Validation "error.peppol.parse|{reason}"
// when it is no UBL invoice; Storage.
Result<PurchaseInvoiceReading> read_purchase_invoice(storage::Pool& pool, std::string_view company_id,
                                                     std::string document, std::optional<std::string> filename);

}  // namespace mendavor::ubl
