// Writing budget cells, one at a time or a batch in one transaction.
#include "budgets/budget_cells.h"

#include <fmt/format.h>

#include "budgets/budget_store.h"
#include "core/decimal.h"
#include "core/validation.h"
#include "core/value_checks.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"

namespace mendavor::budgets {
namespace {

// Checks budget cells and writes them to the store, singly or as a batch. Both paths check the
// year before opening a transaction, look up the account inside it just before the write, and
// commit last, so a failed step returns without reaching the commit. They differ on bad input: a
// single cell refuses a month outside the year and a blank amount, where a batch skips the first
// and takes the second as a removal.
bool is_month(std::uint8_t month) {
  return month >= 1 && month <= 12;
}

// The amount is kept as sent, so it must read as a decimal exactly as sent: no trimming.
Result<void> check_amount(std::string_view amount) {
  if (auto parsed = Decimal::parse(amount); !parsed) {
    return fail(DomainError::validation("invalid amount: " + parsed.error()));
  }
  return {};
}

CellKey key_of(std::string_view company_id, std::int32_t fiscal_year, const CellInput& cell) {
  return {company_id, fiscal_year, cell.account_id, cell.month};
}

}  // namespace

Result<void> save_budget_cell(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                              const CellInput& cell) {
  TRY(require_book_year("fiscal_year", fiscal_year));
  if (!is_month(cell.month)) {
    return fail(DomainError::validation(fmt::format("error.invalid_month|month={}", cell.month)));
  }
  TRY(check_amount(cell.amount));
  auto db = TRY(pool.begin_immediate());
  // Shares the transaction with the write, so the account that was found is still the one the cell
  // is written for.
  TRY(ledger::require_ledger_account(db, company_id, cell.account_id));
  TRY(upsert_budget_cell(db, key_of(company_id, fiscal_year, cell), cell.amount, cell.note));
  return db.commit();
}

Result<std::int64_t> save_budget_batch(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::span<const CellInput> items) {
  TRY(require_book_year("fiscal_year", fiscal_year));
  auto db = TRY(pool.begin_immediate());
  std::int64_t written = 0;
  for (const CellInput& item : items) {
    // Skipped before the amount is looked at, so an unreadable amount in month 13 does not fail
    // the batch.
    if (!is_month(item.month)) continue;
    // Must precede check_amount, which refuses an empty text. "0" is not blank and is written as a
    // cell.
    if (is_blank(item.amount)) {
      TRY(delete_budget_cell(db, key_of(company_id, fiscal_year, item)));
      continue;
    }
    TRY(check_amount(item.amount));
    TRY(ledger::require_ledger_account(db, company_id, item.account_id));
    TRY(upsert_budget_cell(db, key_of(company_id, fiscal_year, item), item.amount, item.note));
    // Counts writes alone: a batch of one item for month 13, one blank amount and one "12.50"
    // returns 1.
    ++written;
  }
  TRY(db.commit());
  return written;
}

}  // namespace mendavor::budgets
