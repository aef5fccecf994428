// The CAMT.053 conversion: the record tree into statements and entries (balances by code, sides,
// counterparty, description), with the reader's messages.
#include "bank/camt053.h"

#include <fmt/format.h>

#include <algorithm>

#include "bank/camt053_records.h"
#include "bank/text_scan.h"
#include "core/clock.h"
#include "core/validation.h"

namespace mendavor::bank {
namespace {

// The amount of the first balance with `code`, if that amount parses.
std::optional<Decimal> balance_amount(const CamtStatement& statement, std::string_view code) {
  for (const CamtBalance& balance : statement.Bal) {
    if (balance.Tp.CdOrPrtry.Cd != code) continue;
    auto amount = Decimal::parse(trim_unicode(balance.Amt.value));
    if (!amount) return std::nullopt;
    return *amount;
  }
  return std::nullopt;
}

// The counterparty sits on the other side of the account holder: the debtor of money received,
// the creditor of money paid. The other side serves when the first one is absent.
struct PartySide {
  const std::optional<CamtParty>* party;
  const std::optional<CamtPartyAccount>* account;
  const std::optional<CamtAgent>* agent;
};

std::optional<std::string_view> kept_text(TextStore& kept, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return kept.keep(*text);
}

void fill_counterparty(const CamtRelatedParties& parties, bool received, TextStore& kept, BankEntry& entry) {
  PartySide debtor{&parties.Dbtr, &parties.DbtrAcct, &parties.DbtrAgt};
  PartySide creditor{&parties.Cdtr, &parties.CdtrAcct, &parties.CdtrAgt};
  const PartySide& first = received ? debtor : creditor;
  const PartySide& second = received ? creditor : debtor;
  auto& party = first.party->has_value() ? *first.party : *second.party;
  if (party) entry.counterparty_name = kept.keep(party->Nm);
  auto& account = first.account->has_value() ? *first.account : *second.account;
  if (account && account->Id) entry.counterparty_iban = kept_text(kept, account->Id->IBAN);
  auto& agent = first.agent->has_value() ? *first.agent : *second.agent;
  if (agent && agent->FinInstnId) entry.counterparty_bic = kept_text(kept, agent->FinInstnId->BIC);
}

// The texts are copied into the file's store: the tree is dropped after the conversion.
void fill_details(const CamtEntry& ntry, TextStore& kept, BankEntry& entry) {
  const CamtTransactionDetails* detail = nullptr;
  if (ntry.NtryDtls && !ntry.NtryDtls->TxDtls.empty()) detail = &ntry.NtryDtls->TxDtls.front();
  const CamtRemittanceInfo* remittance = detail != nullptr && detail->RmtInf ? &*detail->RmtInf : nullptr;
  if (detail != nullptr && detail->RltdPties) {
    fill_counterparty(*detail->RltdPties, entry.credit_debit == CreditDebit::Credit, kept, entry);
  }
  if (remittance != nullptr && remittance->Ustrd && !remittance->Ustrd->empty()) {
    entry.description = kept.keep(*remittance->Ustrd);
  } else if (ntry.AddtlNtryInf) {
    entry.description = kept.keep(*ntry.AddtlNtryInf);
  }
  if (remittance != nullptr && remittance->Strd && remittance->Strd->CdtrRefInf) {
    entry.reference = kept_text(kept, remittance->Strd->CdtrRefInf->Ref);
  }
}

Result<BankEntry> convert_entry(const CamtEntry& ntry, TextStore& kept) {
  BankEntry entry;
  std::string_view amount_text = trim_unicode(ntry.Amt.value);
  auto amount = Decimal::parse(amount_text);
  if (!amount)
    return fail(DomainError::import_error(fmt::format("Invalid amount '{}': {}", amount_text, amount.error())));
  entry.amount = *amount;
  entry.credit_debit = ntry.CdtDbtInd == "CRDT" ? CreditDebit::Credit : CreditDebit::Debit;
  std::string_view date_text = trim_unicode(ntry.BookgDt.Dt);
  auto date = parse_date(date_text);
  if (!date) return fail(DomainError::import_error(fmt::format("Invalid date '{}': {}", date_text, date.error())));
  entry.date = *date;
  if (ntry.ValDt) {
    if (auto value_date = parse_date(trim_unicode(ntry.ValDt->Dt))) entry.value_date = *value_date;
  }
  fill_details(ntry, kept, entry);
  entry.entry_id = kept_text(kept, ntry.AcctSvcrRef);
  if (ntry.BkTxCd && ntry.BkTxCd->Domn) entry.transaction_type = kept.keep(ntry.BkTxCd->Domn->Cd);
  return entry;
}

Result<BankStatement> convert_statement(const CamtStatement& stmt, TextStore& kept) {
  BankStatement statement;
  statement.account_iban = stmt.Acct.Id.IBAN.value_or("");
  if (stmt.Acct.Ownr) statement.account_name = stmt.Acct.Ownr->Nm;
  statement.currency = stmt.Acct.Ccy.value_or("EUR");
  auto opening = balance_amount(stmt, "OPBD");
  if (!opening) opening = balance_amount(stmt, "PRCD");
  statement.opening_balance = opening.value_or(Decimal{});
  statement.closing_balance = balance_amount(stmt, "CLBD").value_or(Decimal{});
  statement.entries.reserve(stmt.Ntry.size());
  for (const CamtEntry& ntry : stmt.Ntry) statement.entries.push_back(TRY(convert_entry(ntry, kept)));
  if (statement.entries.empty()) {
    statement.from_date = statement.to_date = clock::today_local();
    return statement;
  }
  auto [earliest, latest] = std::ranges::minmax_element(statement.entries, {}, &BankEntry::date);
  statement.from_date = earliest->date;
  statement.to_date = latest->date;
  return statement;
}

// A file that is not XML at all: the first thing in it is text, not an element.
std::optional<std::string> leading_text(std::string_view text) {
  std::string_view rest = trim_ascii(text);
  if (rest.empty() || rest.front() == '<') return std::nullopt;
  constexpr std::size_t kShown = 60;  // the message quotes the start of the text, not all of it
  return std::string(rest.substr(0, kShown));
}

}  // namespace

Result<BankStatementFile> parse_camt053(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) {
    return fail(DomainError::import_error("Failed to read CAMT.053 file: stream did not contain valid UTF-8"));
  }
  if (auto text = leading_text(bytes)) {
    return fail(DomainError::import_error(
        fmt::format("CAMT.053 parse error: invalid type: string \"{}\", expected struct CamtDocument", *text)));
  }
  auto document = read_camt_document(bytes);
  if (!document) return fail(DomainError::import_error("CAMT.053 parse error: " + document.error()));
  BankStatementFile file;
  file.source_format = SourceFormat::Camt053;
  std::size_t entries = 0;
  for (const CamtStatement& stmt : document->BkToCstmrStmt.Stmt) {
    entries += stmt.Ntry.size();
    if (entries > kMaxFileEntries) return fail(DomainError::import_error(std::string(kTooManyEntries)));
    file.statements.push_back(TRY(convert_statement(stmt, file.texts)));
  }
  return file;
}

}  // namespace mendavor::bank
