// Applying a template: lookups and inserts one row at a time inside one transaction.
#include "coa/template_apply.h"

#include <array>
#include <set>
#include <unordered_set>

#include "storage/settings.h"

namespace mendavor::coa {
namespace {

// The VAT codes the built-in templates name, with the Dutch rates and the accounts of their
// numbering plan (15010/15020 VAT to pay high/low, 15200/15220 VAT to claim high/low, 15620
// reverse charge). Input VAT of every rate is one box of the return, so a chart with a single
// claim account (15200) claims low-rate VAT on it; output VAT is declared per rate, so a low-rate
// sale needs the low-rate account. Reverse charge carries no VAT on the invoice itself (rate 0);
// the VAT the buyer owes and claims back meets on its one account.
struct DutchVatCode {
  std::string_view id;
  std::string_view description;
  std::string_view rate;
  std::string_view to_pay;                   // empty: none
  std::array<std::string_view, 2> to_claim;  // the first the chart has; empty: none
};
constexpr DutchVatCode kDutchVatCodes[] = {
    {"21in", "BTW 21% inkoop", "21", "", {"15200", ""}},
    {"21uit", "BTW 21% verkoop", "21", "15010", {"", ""}},
    {"9in", "BTW 9% inkoop", "9", "", {"15220", "15200"}},
    {"9uit", "BTW 9% verkoop", "9", "15020", {"", ""}},
    {"0in", "BTW 0% inkoop", "0", "", {"", ""}},
    {"0uit", "BTW 0% verkoop", "0", "", {"", ""}},
    {"verlegd", "BTW verlegd", "0", "15620", {"15620", ""}},
};

// The bank suggestions' fallback settings with the defaults their reader uses (bank/suggestions.h).
struct FallbackSetting {
  std::string_view key;
  std::string_view default_account;
  std::string_view description;
};
constexpr FallbackSetting kFallbackSettings[] = {
    {"default_debit_account", "47990", "Default debit account for unmatched bank entries"},
    {"default_credit_account", "80002", "Default credit account for unmatched bank entries"},
};
// Where a bank line goes that nothing else places: every built-in chart has it.
constexpr std::string_view kSuspenseAccount = "12000";

Result<bool> account_exists(storage::DbTransaction& tx, std::string_view company_id, std::string_view account) {
  return TRY(tx.fetch_optional("SELECT id FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                               {company_id, account}))
      .has_value();
}

struct CodeAccounts {
  std::optional<std::string_view> to_pay, to_claim;
};

// The code's accounts in the company's chart; nothing when one it needs is not there.
Result<std::optional<CodeAccounts>> accounts_of(storage::DbTransaction& tx, std::string_view company_id,
                                                const DutchVatCode& code) {
  CodeAccounts accounts;
  if (!code.to_pay.empty()) {
    if (!TRY(account_exists(tx, company_id, code.to_pay))) return std::optional<CodeAccounts>{};
    accounts.to_pay = code.to_pay;
  }
  for (std::string_view choice : code.to_claim) {
    if (choice.empty() || accounts.to_claim) continue;
    if (TRY(account_exists(tx, company_id, choice))) accounts.to_claim = choice;
  }
  if (!code.to_claim.front().empty() && !accounts.to_claim) return std::optional<CodeAccounts>{};
  return std::optional(accounts);
}

// The codes named by the applied accounts that the company lacks, each made only when its VAT
// accounts are in the company's chart: a code of a rate without the account to hold its VAT would
// book that VAT nowhere (a chart without VAT accounts, such as one for VAT-exempt care, gets none).
Result<void> add_vat_codes(storage::DbTransaction& tx, std::string_view company_id, const std::set<std::string>& named,
                           ApplyResult& result) {
  for (const DutchVatCode& code : kDutchVatCodes) {
    if (!named.contains(std::string(code.id))) continue;
    if (TRY(tx.fetch_optional("SELECT id FROM vat_codes WHERE company_id = ?1 AND id = ?2", {company_id, code.id}))) {
      ++result.vat_codes_skipped_existing;
      continue;
    }
    auto accounts = TRY(accounts_of(tx, company_id, code));
    if (!accounts) continue;
    TRY(
        tx.execute("INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                   {company_id, code.id, code.description, code.rate, accounts->to_pay, accounts->to_claim}));
    ++result.vat_codes_created;
  }
  return {};
}

// A fallback the company would use (its own setting, else company default's, else the built-in
// one) that names no account of its chart gives bank lines a suggestion that cannot be booked:
// the company's own setting then names the suspense account, when the chart has it.
Result<void> settle_bank_fallbacks(storage::DbTransaction& tx, std::string_view company_id) {
  if (!TRY(account_exists(tx, company_id, kSuspenseAccount))) return {};
  for (const FallbackSetting& setting : kFallbackSettings) {
    std::string account = storage::get_setting(tx, company_id, setting.key, setting.default_account);
    if (TRY(account_exists(tx, company_id, account))) continue;
    TRY(storage::save_setting_value(tx, company_id, setting.key, kSuspenseAccount, setting.description));
  }
  return {};
}

}  // namespace

Result<ApplyResult> apply_template(storage::Pool& pool, std::string_view company_id, const Template& tmpl,
                                   const std::optional<std::vector<std::string>>& selected_account_ids) {
  std::optional<std::unordered_set<std::string>> selection;
  if (selected_account_ids) selection.emplace(selected_account_ids->begin(), selected_account_ids->end());

  ApplyResult result;
  // Immediate: the lookups decide the inserts, and a transaction that read first could not take
  // the write lock after another connection's write (SQLite refuses at once rather than waiting).
  auto tx = TRY(pool.begin_immediate());
  for (const TemplateJournal& journal : tmpl.journals) {
    auto existing =
        TRY(tx.fetch_optional("SELECT id FROM journals WHERE company_id = ?1 AND id = ?2", {company_id, journal.id}));
    if (existing) {
      ++result.journals_skipped_existing;
      continue;
    }
    TRY(tx.execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES (?1, ?2, ?3, ?4)",
                   {company_id, journal.id, journal.description, journal.journal_type}));
    ++result.journals_created;
  }
  std::set<std::string> named_vat_codes;
  for (const TemplateAccount& account : tmpl.accounts) {
    if (selection && !selection->contains(account.id)) continue;
    if (account.default_vat_code) named_vat_codes.insert(*account.default_vat_code);
    if (TRY(account_exists(tx, company_id, account.id))) {
      ++result.accounts_skipped_existing;
      continue;
    }
    TRY(tx.execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type, category, rgs_code) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {company_id, account.id, account.description.nl, account.account_type, account.category, account.rgs_code}));
    ++result.accounts_created;
  }
  TRY(add_vat_codes(tx, company_id, named_vat_codes, result));
  TRY(settle_bank_fallbacks(tx, company_id));
  TRY(tx.commit());
  result.default_widgets = tmpl.default_widgets;
  return result;
}

}  // namespace mendavor::coa
