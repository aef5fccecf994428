// The Peppol upload's reading: the document, its supplier's relation, what the company's books
// add (accounts, journal, input-VAT accounts, exchange rate), and the proposed purchase booking.
#include "ubl/purchase_proposal.h"

#include <fmt/format.h>

#include <algorithm>

#include "currency/base_currency.h"
#include "json/utf8.h"
#include "ledger/vat_accounts.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "xml/utf16.h"

namespace mendavor::ubl {
namespace {

// A sum of the document's amounts; nothing once it leaves the decimal range.
struct Sum {
  std::optional<Decimal> value = Decimal{};
  void add(const Decimal& amount) {
    if (value) value = value->checked_add(amount);
  }
  void subtract(const Decimal& amount) {
    if (value) value = value->checked_sub(amount);
  }
};

// The amounts of one VAT rate (category and percentage) and the invoice lines that fall in it.
struct VatGroup {
  std::optional<std::string> category;
  std::optional<Decimal> percent;
  Sum net;
  Sum tax;
  std::vector<std::string_view> line_descriptions;
  bool adjusted = false;  // an allowance or charge on the whole document falls in this rate
};

// The same rate: equal percentages (or both absent), and equal categories where both name one.
bool same_rate(const VatGroup& group, const std::optional<std::string>& category,
               const std::optional<Decimal>& percent) {
  return group.percent == percent && (!group.category || !category || group.category == category);
}

VatGroup* find_group(std::vector<VatGroup>& groups, const std::optional<std::string>& category,
                     const std::optional<Decimal>& percent) {
  for (VatGroup& group : groups) {
    if (same_rate(group, category, percent)) return &group;
  }
  return nullptr;
}

VatGroup& group_of(std::vector<VatGroup>& groups, const std::optional<std::string>& category,
                   const std::optional<Decimal>& percent) {
  if (VatGroup* group = find_group(groups, category, percent)) return *group;
  return groups.emplace_back(VatGroup{.category = category, .percent = percent});
}

// The highest rate (a group without percentage counts below every rate), the first of equal ones.
VatGroup* highest_rate(std::vector<VatGroup>& groups) {
  VatGroup* highest = nullptr;
  for (VatGroup& group : groups) {
    if (!highest || (group.percent && (!highest->percent || *group.percent > *highest->percent))) highest = &group;
  }
  return highest;
}

// The document's rates with their net and VAT amounts. The breakdown states both per rate (the
// taxable amount already holds the allowances and charges of that rate); a document without one
// is summed from its lines, allowances and charges, with the whole VAT on the highest rate.
std::vector<VatGroup> vat_groups(const ParsedUblInvoice& in) {
  std::vector<VatGroup> groups;
  if (!in.vat_breakdown.empty()) {
    for (const ParsedVatSubtotal& subtotal : in.vat_breakdown) {
      VatGroup& group = group_of(groups, subtotal.vat_category, subtotal.vat_percent);
      group.net.add(subtotal.taxable_amount);
      group.tax.add(subtotal.tax_amount);
    }
    for (const ParsedUblLine& line : in.lines) {
      if (VatGroup* group = find_group(groups, line.vat_category, line.vat_percent)) {
        group->line_descriptions.push_back(line.description);
      }
    }
    for (const ParsedAllowanceCharge& charge : in.allowance_charges) {
      if (VatGroup* group = find_group(groups, charge.vat_category, charge.vat_percent)) group->adjusted = true;
    }
    return groups;
  }
  for (const ParsedUblLine& line : in.lines) {
    VatGroup& group = group_of(groups, line.vat_category, line.vat_percent);
    group.net.add(line.net_amount);
    group.line_descriptions.push_back(line.description);
  }
  for (const ParsedAllowanceCharge& charge : in.allowance_charges) {
    VatGroup& group = group_of(groups, charge.vat_category, charge.vat_percent);
    if (charge.is_charge) {
      group.net.add(charge.amount);
    } else {
      group.net.subtract(charge.amount);
    }
    group.adjusted = true;
  }
  if (!in.tax_amount.is_zero()) {
    if (groups.empty()) groups.emplace_back();
    highest_rate(groups)->tax.add(in.tax_amount);  // never null: the list is not empty
  }
  return groups;
}

std::string percent_text(const std::optional<Decimal>& percent) {
  return percent ? percent->normalized().to_string() : "";
}

// The expense line's text: the invoice line's own when the rate holds just that line, else the
// rate's.
std::string expense_description(const VatGroup& group) {
  if (group.line_descriptions.size() == 1 && !group.adjusted && !group.line_descriptions[0].empty()) {
    return std::string(group.line_descriptions[0]);
  }
  return group.percent ? "Inkoop " + percent_text(group.percent) + "%" : "Inkoop";
}

std::optional<std::string> input_vat_account(const ProposalBooks& books, const std::optional<Decimal>& percent) {
  for (const RateAccount& rate : books.vat_accounts) {
    if (rate.vat_percent == percent && rate.account) return rate.account;
  }
  return books.accounts.vat_input_fallback;
}

// Builds the lines: each amount is given as the debit it makes, so a negative one lands on the
// credit side; a credit note turns every side.
class DraftBuilder {
 public:
  DraftBuilder(PurchaseDraft& draft, bool credit_note) : draft_(draft), credit_note_(credit_note) {}

  DraftLine& add(std::string_view account, std::string description, const Decimal& debit) {
    balance_.add(debit);
    const Decimal signed_amount = credit_note_ ? -debit : debit;
    return draft_.lines.emplace_back(DraftLine{.line_nr = static_cast<std::int64_t>(draft_.lines.size() + 1),
                                               .account_id = std::string(account),
                                               .description = std::move(description),
                                               .amount = signed_amount.abs(),
                                               .debit_credit = signed_amount.is_negative() ? "Credit" : "Debit"});
  }
  // The debits so far less the credits, before the credit-note turn.
  const std::optional<Decimal>& balance() const { return balance_.value; }

 private:
  PurchaseDraft& draft_;
  bool credit_note_;
  Sum balance_;
};

void note(PurchaseDraft& draft, std::string text) {
  if (std::find(draft.notes.begin(), draft.notes.end(), text) == draft.notes.end()) draft.notes.push_back(text);
}

DomainError amounts_out_of_range() {
  return DomainError::validation("error.peppol.amount_out_of_range");
}

// What the whole invoice comes to: the amount including VAT and the rounding. A document without
// `TaxInclusiveAmount` has it as the payable amount plus what was prepaid less the rounding.
std::optional<Decimal> creditor_amount(const ParsedUblInvoice& in) {
  if (in.tax_inclusive_amount) return in.tax_inclusive_amount->checked_add(in.payable_rounding_amount);
  return in.payable_amount.checked_add(in.prepaid_amount);
}

}  // namespace

std::string document_text(std::string_view bytes) {
  const xml::Utf16Layout layout = xml::utf16_layout(bytes);
  return layout == xml::Utf16Layout::None ? json::utf8_lossy(bytes) : xml::utf16_to_utf8(bytes, layout);
}

std::vector<std::optional<Decimal>> proposal_vat_rates(const ParsedUblInvoice& invoice) {
  std::vector<std::optional<Decimal>> rates;
  for (const VatGroup& group : vat_groups(invoice)) {
    if (group.tax.value && group.tax.value->is_zero()) continue;
    if (std::find(rates.begin(), rates.end(), group.percent) == rates.end()) rates.push_back(group.percent);
  }
  return rates;
}

namespace {

// An expense line per rate, then the rounding: every rate's expense is on the one expense
// account, so the rounding is too.
Result<void> add_expense_lines(DraftBuilder& lines, const std::vector<VatGroup>& groups, const ParsedUblInvoice& in,
                               const ProposalBooks& books) {
  for (const VatGroup& group : groups) {
    if (!group.net.value) return fail(amounts_out_of_range());
    if (group.net.value->is_zero()) continue;
    lines.add(books.accounts.expense, expense_description(group), *group.net.value).vat_percent = group.percent;
  }
  if (!in.payable_rounding_amount.is_zero()) lines.add(books.accounts.expense, "Afronding", in.payable_rounding_amount);
  return {};
}

Result<void> add_vat_lines(DraftBuilder& lines, const std::vector<VatGroup>& groups, const ParsedUblInvoice& in,
                           const ProposalBooks& books, PurchaseDraft& draft) {
  for (const VatGroup& group : groups) {
    if (!group.tax.value) return fail(amounts_out_of_range());
    if (group.tax.value->is_zero()) continue;
    std::optional<std::string> account = input_vat_account(books, group.percent);
    if (!account) note(draft, "warning.peppol.vat_account_missing|percent=" + percent_text(group.percent));
    std::string description = "BTW voorbelasting";
    if (group.percent) description += " " + percent_text(group.percent) + "%";
    lines.add(account.value_or(""), std::move(description), *group.tax.value).vat_percent = group.percent;
  }
  if (in.vat_breakdown.empty() && !in.tax_amount.is_zero()) note(draft, "warning.peppol.no_vat_breakdown");
  return {};
}

// The creditor line, last, with the whole invoice. Where the document's own figures disagree
// (lines, breakdown and totals), the difference stays visible on a line of its own before it
// rather than unbalancing the booking.
Result<void> add_creditor_line(DraftBuilder& lines, const ParsedUblInvoice& in, const ProposalBooks& books,
                               const std::optional<MatchedRelation>& relation, PurchaseDraft& draft) {
  const std::optional<Decimal> creditor = creditor_amount(in);
  std::optional<Decimal> difference;
  if (creditor && lines.balance()) difference = creditor->checked_sub(*lines.balance());
  if (!difference) return fail(amounts_out_of_range());
  if (!difference->is_zero()) {
    lines.add(books.accounts.expense, "Verschil factuurtotalen", *difference);
    note(draft, "warning.peppol.totals_differ|difference=" + difference->to_string());
  }
  DraftLine& line = lines.add(books.accounts.creditor, "Crediteur: " + in.supplier_name, -*creditor);
  line.relation_id = relation ? std::optional<std::string>(relation->id) : std::nullopt;
  line.invoice_ref = in.invoice_id;
  return {};
}

}  // namespace

Result<PurchaseDraft> propose_purchase_booking(const ParsedUblInvoice& in, const ProposalBooks& books,
                                               const std::optional<MatchedRelation>& relation) {
  PurchaseDraft draft{.journal_id_suggestion = books.journal_id,
                      .description = in.supplier_name + " \u2014 " + in.invoice_id,
                      .date = in.issue_date,
                      .due_date = in.due_date,
                      .currency = in.currency,
                      .exchange_rate = books.exchange_rate};
  DraftBuilder lines(draft, in.is_credit_note());
  const std::vector<VatGroup> groups = vat_groups(in);
  TRY(add_expense_lines(lines, groups, in, books));
  TRY(add_vat_lines(lines, groups, in, books, draft));
  TRY(add_creditor_line(lines, in, books, relation, draft));
  if (!in.prepaid_amount.is_zero()) note(draft, "warning.peppol.prepaid|amount=" + in.prepaid_amount.to_string());
  if (in.currency != books.base_currency && !books.exchange_rate) {
    note(draft, fmt::format("warning.peppol.exchange_rate_missing|currency={}&date={}", in.currency,
                            in.issue_date ? format_date(*in.issue_date) : ""));
  }
  return draft;
}

namespace {

ProposalAccounts proposal_accounts(storage::Pool& pool, std::string_view company_id) {
  std::string vat_input = storage::get_setting(pool, company_id, "default_vat_input_account", "");
  return {
      .expense = storage::get_setting(pool, company_id, "default_debit_account", "44999"),
      .creditor = storage::get_setting(pool, company_id, "default_creditor_account", "16000"),
      .vat_input_fallback = vat_input.empty() ? std::nullopt : std::optional<std::string>(std::move(vat_input)),
  };
}

// The company's purchase journal: "INK" when it has one, else its first of type Purchase, else
// "INK".
Result<std::string> purchase_journal(storage::Pool& pool, std::string_view company_id) {
  auto row = TRY(pool.fetch_optional(
      "SELECT id FROM journals WHERE company_id = ?1 AND journal_type = 'Purchase' ORDER BY id <> 'INK', id LIMIT 1",
      {company_id}));
  if (!row) return std::string("INK");
  return row->lenient_text("id").value_or("INK");
}

// The exchange rate of a foreign currency on the issue date, as a booking in that currency would
// take it; nothing without a usable rate (the proposal then names what is missing).
Result<std::optional<Decimal>> exchange_rate(storage::Pool& pool, const ParsedUblInvoice& in, std::string_view base) {
  if (in.currency == base || !in.issue_date) return std::optional<Decimal>{};
  auto rate = currency::find_exchange_rate(pool, in.currency, base, *in.issue_date);
  if (rate) return std::optional<Decimal>(*rate);
  if (rate.error().kind() == DomainError::Kind::Storage) return fail(std::move(rate).error());
  return std::optional<Decimal>{};
}

Result<ProposalBooks> proposal_books(storage::Pool& pool, std::string_view company_id, const ParsedUblInvoice& in) {
  ProposalBooks books{.accounts = proposal_accounts(pool, company_id),
                      .journal_id = TRY(purchase_journal(pool, company_id)),
                      .base_currency = currency::base_currency(pool, company_id)};
  const std::string day = in.issue_date ? format_date(*in.issue_date) : "";
  for (const std::optional<Decimal>& percent : proposal_vat_rates(in)) {
    std::optional<std::string> account;
    if (percent) account = TRY(ledger::find_vat_account(pool, company_id, ledger::VatSide::Claim, *percent, day));
    books.vat_accounts.push_back({percent, std::move(account)});
  }
  books.exchange_rate = TRY(exchange_rate(pool, in, books.base_currency));
  return books;
}

// A note for every account of the proposal that the company's chart lacks, so that the reviewer
// knows before booking.
Result<void> note_unknown_accounts(storage::Pool& pool, std::string_view company_id, PurchaseDraft& draft) {
  std::vector<std::string> checked;
  for (const DraftLine& line : draft.lines) {
    if (line.account_id.empty() || std::find(checked.begin(), checked.end(), line.account_id) != checked.end()) {
      continue;
    }
    checked.push_back(line.account_id);
    auto row = TRY(pool.fetch_optional("SELECT 1 FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                                       {company_id, line.account_id}));
    if (!row) note(draft, "warning.peppol.unknown_account|account=" + line.account_id);
  }
  return {};
}

}  // namespace

Result<PurchaseInvoiceReading> read_purchase_invoice(storage::Pool& pool, std::string_view company_id,
                                                     std::string document, std::optional<std::string> filename) {
  auto invoice = parse_ubl_invoice(document);
  if (!invoice) return fail(DomainError::validation("error.peppol.parse|" + invoice.error().display()));
  auto relation = find_supplier_relation(pool, company_id, invoice->supplier_vat_id, invoice->supplier_name);
  PurchaseDraft draft =
      TRY(propose_purchase_booking(*invoice, TRY(proposal_books(pool, company_id, *invoice)), relation));
  TRY(note_unknown_accounts(pool, company_id, draft));
  return PurchaseInvoiceReading{std::move(filename), std::move(*invoice), std::move(relation), std::move(draft),
                                std::move(document)};
}

}  // namespace mendavor::ubl
