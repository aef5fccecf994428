// The per-company debit/credit balance check.
#include "storage/balance_check.h"

#include "core/clock.h"
#include "core/log.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::storage {

namespace {
constexpr std::string_view kLogTarget = "mendavor_api::routes::integrity";
}

Result<CompanyBalance> check_company_balance(Pool& pool, std::string_view company_id) {
  auto rows =
      TRY(pool.fetch_all("SELECT debit_credit, amount FROM transaction_lines WHERE company_id = ?1", {company_id}));
  CompanyBalance balance;
  for (const auto& row : rows) {
    auto side = TRY(row.text("debit_credit"));
    auto amount = Decimal::parse(TRY(row.text("amount")));
    if (!amount) continue;
    Decimal& total = side == "Debit" ? balance.debit : balance.credit;
    auto sum = total.checked_add(*amount);
    if (!sum) return fail(DomainError::internal("the ledger total is out of the decimal range"));
    total = *sum;
  }
  auto difference = balance.debit.checked_sub(balance.credit);
  if (!difference) return fail(DomainError::internal("the ledger total is out of the decimal range"));
  balance.difference = *difference;

  TRY(pool.execute(
      "INSERT INTO settings (company_id, key, value, description) VALUES (?1, 'integrity_last_check', ?2, "
      "'Last DB integrity check (ISO timestamp)') ON CONFLICT(company_id, key) DO UPDATE SET value = excluded.value",
      {company_id, clock::now_rfc3339()}));
  TRY(pool.execute(
      "INSERT INTO settings (company_id, key, value, description) VALUES (?1, 'integrity_off_amount', ?2, "
      "'Imbalance debit-credit over all transaction lines (0 = balanced)') ON CONFLICT(company_id, key) DO UPDATE "
      "SET value = excluded.value",
      {company_id, balance.difference}));
  if (!balance.difference.is_zero()) {
    log::at(log::Level::warn, kLogTarget, "DB-integrity check: company '{}' off by {} (debit {} vs credit {})",
            company_id, balance.difference, balance.debit, balance.credit);
  }
  return balance;
}

LastBalanceCheck last_balance_check(Pool& pool, std::string_view company_id) {
  LastBalanceCheck last;
  last.last_check = get_own_setting(pool, company_id, "integrity_last_check", "");
  last.off_amount = get_own_setting(pool, company_id, "integrity_off_amount", "0");
  auto stored = Decimal::parse(last.off_amount);
  last.balanced = !stored || stored->is_zero();
  return last;
}

}  // namespace mendavor::storage
