// The checked changes of VAT codes.
#include "vat/vat_code_changes.h"

#include "core/value_checks.h"
#include "ledger/books.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"
#include "storage/reference_guard.h"

namespace mendavor::vat {
namespace {

// What names a VAT code: ?1 the company, ?2 the code. A bank match rule books with it; the user
// points the rule elsewhere or removes it first.
constexpr storage::Referrer kVatCodeReferrers[] = {
    {"bank_match_rules", "bank match rules",
     "SELECT name FROM bank_match_rules WHERE company_id = ?1 AND target_vat_code = ?2 ORDER BY name"},
};

// The accounts a code books its VAT on, when it names them, are accounts of its company.
Result<void> require_code_accounts(storage::DbTransaction& db, const VatCode& code) {
  return ledger::require_ledger_accounts(db, code.company_id, {code.to_pay_account_id, code.to_claim_account_id});
}

}  // namespace

Result<void> create_vat_code(const ledger::Books& storage, const VatCode& code) {
  TRY(require_percentage("rate", code.rate));
  auto db = TRY(storage.pool().begin_immediate());
  if (TRY(ledger::vat_code_exists(db, code.company_id, code.id))) {
    return fail(DomainError::already_exists("VatCode", code.id));
  }
  TRY(require_code_accounts(db, code));
  TRY(ledger::insert_vat_code(db, code));
  return db.commit();
}

Result<void> update_vat_code(const ledger::Books& storage, const VatCode& code) {
  TRY(require_percentage("rate", code.rate));
  auto db = TRY(storage.pool().begin_immediate());
  if (!TRY(ledger::vat_code_exists(db, code.company_id, code.id))) {
    return fail(DomainError::not_found("VatCode", code.id));
  }
  TRY(require_code_accounts(db, code));
  TRY(ledger::update_vat_code(db, code));
  return db.commit();
}

Result<void> delete_vat_code(const ledger::Books& storage, std::string_view company_id, std::string_view id) {
  // Checked and deleted under one write lock, so no rule can come to name the code in between.
  auto db = TRY(storage.pool().begin_immediate());
  if (!TRY(ledger::vat_code_exists(db, company_id, id)))
    return fail(DomainError::not_found("VatCode", std::string(id)));
  TRY(storage::refuse_while_referred(db, {"vat", "VAT code", id}, kVatCodeReferrers, {company_id, id}));
  TRY(ledger::delete_vat_code(db, company_id, id));
  return db.commit();
}

Result<RateOnDay> rate_on_day(const ledger::Books& storage, std::string_view company_id, std::string_view vat_code_id,
                              std::string_view date) {
  if (auto dated = TRY(find_rate_in_force(storage.pool(), company_id, vat_code_id, date))) {
    return RateOnDay{std::move(dated), {}};
  }
  auto code = TRY(storage.get_vat_code(company_id, vat_code_id));
  if (!code) return fail(DomainError::not_found("VatCode", std::string(vat_code_id)));
  return RateOnDay{std::nullopt, code->rate};
}

}  // namespace mendavor::vat
