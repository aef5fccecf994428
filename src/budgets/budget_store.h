// The statements of the budgets: the cells of a year, writing and removing one cell, the copy's
// inserts, and the three reads of the variance. Every statement binds its values and names the
// company. No rules here beyond reading a stored amount: which cell to write is the callers' choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::budgets {

// One stored cell of the `budgets` table.
struct BudgetCell {
  std::string account_id;
  std::int64_t month = 0;
  std::string amount;  // the text as it was written
  std::optional<std::string> note;

  friend bool operator==(const BudgetCell&, const BudgetCell&) = default;
};

// The cells of one year, as the list answers them.
struct BudgetYear {
  std::int32_t year = 0;
  std::vector<BudgetCell> items;
};

// The key of one cell. The month is not range-checked here: one outside 1..12 matches no row.
struct CellKey {
  std::string_view company_id;
  std::int32_t fiscal_year = 0;
  std::string_view account_id;
  std::int64_t month = 0;
};

// A stored amount text read as written (untrimmed); zero when it is no plain decimal, which only
// a row written by hand can hold.
Decimal stored_amount_or_zero(std::string_view text);

// The cells of a year, by account number (as text, byte order) and then month. Storage on failure.
Result<std::vector<BudgetCell>> list_budget_cells(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year);
// The same inside a transaction the caller holds (the copy's source).
Result<std::vector<BudgetCell>> list_budget_cells(storage::DbTransaction& db, std::string_view company_id,
                                                  std::int32_t fiscal_year);

// Writes the cell: a new row, or the existing one takes `amount` and `note` (an absent note
// clears the old one). `updated_at` is set either way, inside the caller's transaction. Storage on
// failure (the company trigger's refusal and the month check included).
Result<void> upsert_budget_cell(storage::DbTransaction& db, const CellKey& key, std::string_view amount,
                                const std::optional<std::string>& note);

// Removes the cell when it exists: whether it did (the pool's form). Storage on failure.
Result<bool> delete_budget_cell(storage::Pool& pool, const CellKey& key);
Result<void> delete_budget_cell(storage::DbTransaction& db, const CellKey& key);

// Removes every cell of the year. Storage on failure.
Result<void> delete_budget_year(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year);

// Inserts a copied cell; an existing one is replaced when `replace`, else left as it is. True
// when a row was written. Storage on failure.
Result<bool> insert_copied_cell(storage::DbTransaction& db, const CellKey& key, std::string_view amount,
                                const std::optional<std::string>& note, bool replace);

// ---- the reads of the variance, each one statement on a pooled connection of its own

// A budget row as the variance reads it.
struct BudgetAmountRow {
  std::string account_id;
  std::int64_t month = 0;
  std::string amount;
};

// A line of a posted booking of the year in periods 1..12, on an account that has a ledger
// account row: its account, its booking's period, its side and its amount in the base currency
// (its own amount when it has none).
struct ActualLineRow {
  std::string account_id;
  std::int64_t period = 0;
  std::string side;
  std::string amount;
};

// With `account_id` only that account's rows (an empty text is a filter too). Storage on failure;
// Internal when a column does not hold the kind the schema promises.
Result<std::vector<BudgetAmountRow>> read_budget_amounts(storage::Pool& pool, std::string_view company_id,
                                                         std::int32_t fiscal_year,
                                                         std::optional<std::string_view> account_id);
Result<std::vector<ActualLineRow>> read_actual_lines(storage::Pool& pool, std::string_view company_id,
                                                     std::int32_t fiscal_year,
                                                     std::optional<std::string_view> account_id);
// The description of every ledger account of the company, by account number.
Result<std::unordered_map<std::string, std::string>> read_account_descriptions(storage::Pool& pool,
                                                                               std::string_view company_id);

}  // namespace mendavor::budgets
