// The ledger account and journal deletes with their reference rules.
#include "ledger/master_data_delete.h"

#include "ledger/books.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"
#include "storage/reference_guard.h"

namespace mendavor::ledger {
namespace {

using storage::Referrer;

// ?1 the company, ?2 the account. A template's lines are JSON text; one that is not valid JSON
// names no account.
constexpr Referrer kAccountReferrers[] = {
    {"vat_codes", "VAT codes",
     "SELECT id AS name FROM vat_codes WHERE company_id = ?1 AND (to_pay_account_id = ?2 OR to_claim_account_id = ?2) "
     "ORDER BY id"},
    {"bank_match_rules", "bank match rules",
     "SELECT name FROM bank_match_rules WHERE company_id = ?1 AND target_account_id = ?2 ORDER BY name"},
    {"booking_templates", "booking templates",
     "SELECT t.name AS name FROM booking_templates t WHERE t.company_id = ?1 AND EXISTS (SELECT 1 FROM "
     "json_each(CASE WHEN json_valid(t.lines) THEN t.lines ELSE '[]' END) l "
     "WHERE json_extract(l.value, '$.account_id') = ?2) ORDER BY t.name"},
    {"budgets", "budgets of the years",
     "SELECT DISTINCT CAST(fiscal_year AS TEXT) AS name FROM budgets WHERE company_id = ?1 AND account_id = ?2 "
     "ORDER BY name"},
    {"fixed_assets", "fixed assets",
     "SELECT description AS name FROM fixed_assets WHERE company_id = ?1 AND (asset_account_id = ?2 OR "
     "accumulated_depreciation_account_id = ?2 OR expense_account_id = ?2) ORDER BY description"},
    {"stakeholders", "stakeholders",
     "SELECT name FROM stakeholders WHERE company_id = ?1 AND (capital_account_id = ?2 OR current_account_id = ?2) "
     "ORDER BY name"},
};

// The rows that only list the account: ?1 the company, ?2 the account.
constexpr std::string_view kAccountListings[] = {
    "DELETE FROM ob_rubriek_mapping WHERE company_id = ?1 AND account_id = ?2",
    "DELETE FROM annual_report_section_accounts WHERE company_id = ?1 AND account_id = ?2",
    "DELETE FROM ocr_supplier_rules WHERE company_id = ?1 AND account_id = ?2",
};

// ?1 the company, ?2 the journal.
constexpr Referrer kJournalReferrers[] = {
    {"booking_templates", "booking templates",
     "SELECT name FROM booking_templates WHERE company_id = ?1 AND journal_id = ?2 ORDER BY name"},
    {"integrations", "integrations",
     "SELECT name FROM integrations WHERE company_id = ?1 AND sync_journal_id = ?2 ORDER BY name"},
};

}  // namespace

Result<void> remove_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  TRY(ledger::check_ledger_account_unused(db, company_id, id));
  TRY(storage::refuse_while_referred(db, {"ledger", "Account", id}, kAccountReferrers, {company_id, id}));
  for (std::string_view listing : kAccountListings) TRY(db.execute(listing, {company_id, id}));
  return ledger::delete_ledger_account(db, company_id, id);
}

Result<void> remove_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  TRY(ledger::require_journal(db, company_id, id));
  TRY(ledger::check_journal_unused(db, company_id, id));
  TRY(storage::refuse_while_referred(db, {"journal", "Journal", id}, kJournalReferrers, {company_id, id}));
  return ledger::delete_journal(db, company_id, id);
}

}  // namespace mendavor::ledger
