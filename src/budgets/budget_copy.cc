// Copying a year's budget cells into another year.
#include "budgets/budget_copy.h"

#include <fmt/format.h>

#include "budgets/budget_store.h"
#include "core/validation.h"
#include "core/value_checks.h"
#include "storage/pool.h"

namespace mendavor::budgets {
namespace {

// Runs before copy_budget_year opens its transaction, so an unreadable multiplier fails without
// taking the write lock.
Result<Decimal> copy_factor(std::optional<std::string_view> multiplier) {
  if (!multiplier || is_blank(*multiplier)) return Decimal(1);
  auto factor = Decimal::parse(*multiplier);
  if (!factor) return fail(DomainError::validation("invalid multiplier: " + factor.error()));
  return *factor;
}

}  // namespace

// The zero test looks at the exact product, before rounding: 0.01 x 0.1 = 0.001 is not zero here
// and goes on to round_dp.
std::optional<Decimal> scaled_budget_amount(const Decimal& amount, const Decimal& factor) {
  auto product = amount.checked_mul(factor);
  if (!product) return std::nullopt;
  if (product->is_zero()) return Decimal{};
  // 100.5 x 1.1 = 110.55 has two digits and passes unchanged; 100.55 x 1.1 = 110.605 has three and
  // becomes 110.60.
  return product->scale() > 2 ? product->round_dp(2) : *product;
}

Result<BudgetCopyOutcome> copy_budget_year(storage::Pool& pool, std::string_view company_id, std::int32_t source_year,
                                           std::int32_t target_year, std::optional<std::string_view> multiplier,
                                           bool overwrite) {
  // With equal years the overwrite would delete the very cells that are to be read next.
  if (source_year == target_year) return fail(DomainError::validation("source_year and target_year must differ"));
  TRY(require_book_year("target_year", target_year));
  BudgetCopyOutcome outcome{.multiplier = TRY(copy_factor(multiplier))};

  // The copy reads the source year before it writes: taking the write lock first keeps another
  // writer in between (the audit writer) from failing the upgrade with "database is locked".
  auto db = TRY(pool.begin_immediate());
  // Deleting before reading is possible because the years differ, so the source rows are untouched
  // by it.
  if (overwrite) TRY(delete_budget_year(db, company_id, target_year));
  const auto cells = TRY(list_budget_cells(db, company_id, source_year));
  outcome.source_count = static_cast<std::int64_t>(cells.size());
  for (const BudgetCell& cell : cells) {
    // An unreadable source amount is still copied: it arrives in the target year as a zero cell,
    // not as a gap.
    auto amount = scaled_budget_amount(stored_amount_or_zero(cell.amount), outcome.multiplier);
    if (!amount) {
      return fail(DomainError::validation(fmt::format(
          "the copied amount of account {} month {} is beyond the decimal range", cell.account_id, cell.month)));
    }
    const CellKey key{company_id, target_year, cell.account_id, cell.month};
    // Only rows really written count: 24 source cells with 5 already present and no overwrite give
    // source_count 24 and copied 19.
    if (TRY(insert_copied_cell(db, key, amount->to_string(), cell.note, overwrite))) ++outcome.copied;
  }
  TRY(db.commit());
  return outcome;
}

}  // namespace mendavor::budgets
