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

// The amount of the first balance with `code`, if that amount parses: negative when the balance
// stands on the debit side (an overdrawn account), as its indicator says.
std::optional<Decimal> balance_amount(const CamtStatement& statement, std::string_view code) {
  for (const CamtBalance& balance : statement.Bal) {
    if (balance.Tp.CdOrPrtry.Cd != code) continue;
    auto amount = Decimal::parse(trim_unicode(balance.Amt.value));
    if (!amount) return std::nullopt;
    return balance.CdtDbtInd == "DBIT" ? -*amount : *amount;
  }
  return std::nullopt;
}

// The date of a date element: its date, or the date part of its date and time. A date may carry
// a time-zone offset or "Z" (2017-04-01+02:00); the day it names is the date.
std::string_view date_text(const CamtDate& date) {
  if (date.Dt) {
    std::string_view text = trim_unicode(*date.Dt);
    constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD
    if (text.size() > kDateLength && std::string_view("+-Z").find(text[kDateLength]) != std::string_view::npos) {
      return text.substr(0, kDateLength);
    }
    return text;
  }
  if (!date.DtTm) return {};
  std::string_view text = trim_unicode(*date.DtTm);
  return text.substr(0, text.find('T'));
}

// The entry's date: its booking date, or its value date when the bank gives no booking date.
Result<Date> entry_date(const CamtEntry& ntry) {
  const std::optional<CamtDate>& date = ntry.BookgDt ? ntry.BookgDt : ntry.ValDt;
  if (!date) return fail(DomainError::import_error("CAMT.053 parse error: missing field `BookgDt`"));
  std::string_view text = date_text(*date);
  auto parsed = parse_date(text);
  if (!parsed) return fail(DomainError::import_error(fmt::format("Invalid date '{}': {}", text, parsed.error())));
  return *parsed;
}

// A party's name, where the version of the file puts it.
const std::optional<std::string>& party_name(const CamtParty& party) {
  if (!party.Nm && party.Pty) return party.Pty->Nm;
  return party.Nm;
}

// An account's identification: its IBAN, else its other identification.
std::optional<std::string> account_id(const CamtAccountId& id) {
  if (id.IBAN) return id.IBAN;
  if (id.Othr && id.Othr->Id) return id.Othr->Id;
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

// The agents stand beside the parties (RltdAgts) in the standard; some files put them among the
// parties, where they are read first.
void fill_counterparty(const CamtTransactionDetails& detail, bool received, TextStore& kept, BankEntry& entry) {
  static const CamtRelatedParties kNoParties;
  static const CamtRelatedAgents kNoAgents;
  const CamtRelatedParties& parties = detail.RltdPties ? *detail.RltdPties : kNoParties;
  const CamtRelatedAgents& agents = detail.RltdAgts ? *detail.RltdAgts : kNoAgents;
  bool agents_among_parties = parties.DbtrAgt || parties.CdtrAgt;
  PartySide debtor{&parties.Dbtr, &parties.DbtrAcct, agents_among_parties ? &parties.DbtrAgt : &agents.DbtrAgt};
  PartySide creditor{&parties.Cdtr, &parties.CdtrAcct, agents_among_parties ? &parties.CdtrAgt : &agents.CdtrAgt};
  const PartySide& first = received ? debtor : creditor;
  const PartySide& second = received ? creditor : debtor;
  auto& party = first.party->has_value() ? *first.party : *second.party;
  if (party) entry.counterparty_name = kept_text(kept, party_name(*party));
  auto& account = first.account->has_value() ? *first.account : *second.account;
  if (account && account->Id) entry.counterparty_iban = kept_text(kept, account_id(*account->Id));
  auto& agent = first.agent->has_value() ? *first.agent : *second.agent;
  if (agent && agent->FinInstnId) entry.counterparty_bic = kept_text(kept, agent->FinInstnId->BIC);
}

// The remittance text, its lines joined with a space; empty lines add nothing.
std::string remittance_text(const CamtRemittanceInfo& remittance) {
  std::string text;
  for (const std::string& line : remittance.Ustrd) {
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

// The creditor's reference: that of the first structured block that gives one.
std::optional<std::string> creditor_reference(const CamtRemittanceInfo& remittance) {
  for (const CamtStructuredRemittance& structured : remittance.Strd) {
    if (structured.CdtrRefInf && structured.CdtrRefInf->Ref) return structured.CdtrRefInf->Ref;
  }
  return std::nullopt;
}

// The first transaction detail of the entry, over all its detail blocks.
const CamtTransactionDetails* first_detail(const CamtEntry& ntry) {
  for (const CamtEntryDetails& details : ntry.NtryDtls) {
    if (!details.TxDtls.empty()) return &details.TxDtls.front();
  }
  return nullptr;
}

// The texts are copied into the file's store: the tree is dropped after the conversion.
void fill_details(const CamtEntry& ntry, TextStore& kept, BankEntry& entry) {
  const CamtTransactionDetails* detail = first_detail(ntry);
  const CamtRemittanceInfo* remittance = detail != nullptr && detail->RmtInf ? &*detail->RmtInf : nullptr;
  if (detail != nullptr) fill_counterparty(*detail, entry.credit_debit == CreditDebit::Credit, kept, entry);
  std::string text = remittance != nullptr ? remittance_text(*remittance) : std::string();
  if (!text.empty()) {
    entry.description = kept.keep(text);
  } else if (ntry.AddtlNtryInf) {
    entry.description = kept.keep(*ntry.AddtlNtryInf);
  }
  if (remittance != nullptr) entry.reference = kept_text(kept, creditor_reference(*remittance));
}

Result<BankEntry> convert_entry(const CamtEntry& ntry, TextStore& kept) {
  BankEntry entry;
  std::string_view amount_text = trim_unicode(ntry.Amt.value);
  auto amount = Decimal::parse(amount_text);
  if (!amount)
    return fail(DomainError::import_error(fmt::format("Invalid amount '{}': {}", amount_text, amount.error())));
  entry.amount = *amount;
  entry.credit_debit = ntry.CdtDbtInd == "CRDT" ? CreditDebit::Credit : CreditDebit::Debit;
  entry.date = TRY(entry_date(ntry));
  if (ntry.ValDt) {
    if (auto value_date = parse_date(date_text(*ntry.ValDt))) entry.value_date = *value_date;
  }
  fill_details(ntry, kept, entry);
  entry.entry_id = kept_text(kept, ntry.AcctSvcrRef);
  if (ntry.BkTxCd && ntry.BkTxCd->Domn) entry.transaction_type = kept.keep(ntry.BkTxCd->Domn->Cd);
  return entry;
}

Result<BankStatement> convert_statement(const CamtStatement& stmt, TextStore& kept) {
  BankStatement statement;
  statement.account_iban = account_id(stmt.Acct.Id).value_or("");
  if (stmt.Acct.Ownr) statement.account_name = stmt.Acct.Ownr->Nm;
  statement.currency = stmt.Acct.Ccy.value_or("EUR");
  auto opening = balance_amount(stmt, "OPBD");
  if (!opening) opening = balance_amount(stmt, "PRCD");
  auto closing = balance_amount(stmt, "CLBD");
  statement.opening_balance = opening.value_or(Decimal{});
  statement.closing_balance = closing.value_or(Decimal{});
  statement.opening_given = opening.has_value();
  statement.closing_given = closing.has_value();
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
  // Many banks' exports start with a byte-order mark: no text before the document.
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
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
