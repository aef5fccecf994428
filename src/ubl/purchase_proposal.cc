#include "ubl/purchase_proposal.h"

#include "json/utf8.h"
#include "storage/settings.h"
#include "xml/utf16.h"

namespace mendavor::ubl {
namespace {

ProposalAccounts proposal_accounts(storage::Pool& pool, std::string_view company_id) {
  return {
      .expense = storage::get_setting(pool, company_id, "default_debit_account", "44999"),
      .vat_input = storage::get_setting(pool, company_id, "default_vat_input_account", "15030"),
      .creditor = storage::get_setting(pool, company_id, "default_creditor_account", "16000"),
  };
}

}  // namespace

std::string document_text(std::string_view bytes) {
  const xml::Utf16Layout layout = xml::utf16_layout(bytes);
  return layout == xml::Utf16Layout::None ? json::utf8_lossy(bytes) : xml::utf16_to_utf8(bytes, layout);
}

PurchaseDraft propose_purchase_booking(const ParsedUblInvoice& invoice, const ProposalAccounts& accounts,
                                       const std::optional<MatchedRelation>& relation) {
  PurchaseDraft draft{.description = invoice.supplier_name + " \u2014 " + invoice.invoice_id,
                      .date = invoice.issue_date,
                      .due_date = invoice.due_date};
  auto add_line = [&](std::string_view account, std::string description, const Decimal& amount,
                      std::string_view side) -> DraftLine& {
    return draft.lines.emplace_back(DraftLine{.line_nr = static_cast<std::int64_t>(draft.lines.size() + 1),
                                              .account_id = std::string(account),
                                              .description = std::move(description),
                                              .amount = amount,
                                              .debit_credit = std::string(side)});
  };
  for (const ParsedUblLine& line : invoice.lines) {
    add_line(accounts.expense, line.description, line.net_amount, "Debit").vat_percent = line.vat_percent;
  }
  if (invoice.tax_amount.is_positive()) add_line(accounts.vat_input, "BTW voorbelasting", invoice.tax_amount, "Debit");
  DraftLine& creditor =
      add_line(accounts.creditor, "Crediteur: " + invoice.supplier_name, invoice.payable_amount, "Credit");
  creditor.relation_id = relation ? std::optional<std::string>(relation->id) : std::nullopt;
  creditor.invoice_ref = invoice.invoice_id;
  return draft;
}

Result<PurchaseInvoiceReading> read_purchase_invoice(storage::Pool& pool, std::string_view company_id,
                                                     std::string document, std::optional<std::string> filename) {
  auto invoice = parse_ubl_invoice(document);
  if (!invoice) return fail(DomainError::validation("error.peppol.parse|" + invoice.error().display()));
  auto relation = find_supplier_relation(pool, company_id, invoice->supplier_vat_id, invoice->supplier_name);
  PurchaseDraft draft = propose_purchase_booking(*invoice, proposal_accounts(pool, company_id), relation);
  return PurchaseInvoiceReading{std::move(filename), std::move(*invoice), std::move(relation), std::move(draft),
                                std::move(document)};
}

}  // namespace mendavor::ubl
