// Applying a template: lookups and inserts one row at a time inside one transaction.
#include "coa/template_apply.h"

#include <unordered_set>

namespace mendavor::coa {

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
  for (const TemplateAccount& account : tmpl.accounts) {
    if (selection && !selection->contains(account.id)) continue;
    auto existing = TRY(tx.fetch_optional("SELECT id FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                                          {company_id, account.id}));
    if (existing) {
      ++result.accounts_skipped_existing;
      continue;
    }
    TRY(tx.execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type, category, rgs_code) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {company_id, account.id, account.description.nl, account.account_type, account.category, account.rgs_code}));
    ++result.accounts_created;
  }
  TRY(tx.commit());
  result.default_widgets = tmpl.default_widgets;
  return result;
}

}  // namespace mendavor::coa
