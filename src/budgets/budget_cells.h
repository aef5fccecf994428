// Writing budget cells: one cell at a time, or a batch of a year's cells in one transaction. The
// rules on months and amount texts live here; the statements are in budget_store.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

// One cell as a client sends it. `amount` is the text as received; it is stored unchanged once it
// reads as a plain decimal ("12.50" stays "12.50").
struct CellInput {
  std::string account_id;
  std::uint8_t month = 0;
  std::string amount;
  std::optional<std::string> note;
};

// Writes one cell of `fiscal_year` (see upsert_budget_cell), in one transaction with the look-up of
// its account. Failure, before anything is written: Validation "error.value.out_of_range" for a
// fiscal year outside the books' years; Validation "error.invalid_month|month={m}" for
// a month outside 1..12; Validation "invalid amount: {parser's reason}" when the untrimmed amount
// is no plain decimal (an empty one included); NotFound "LedgerAccount" for an account the company
// does not have. Storage from the statements.
Result<void> save_budget_cell(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                              const CellInput& cell);

// Writes a batch into `fiscal_year` (refused as save_budget_cell refuses a year outside the books')
// in one transaction, in order: an item whose month is outside
// 1..12 is skipped; one whose amount is blank (Unicode white space only) removes its cell; any
// other is written as save_budget_cell writes it. Success: the number of cells written (removals
// and skipped items not counted). Failure: Validation "invalid amount: ..." for the first amount
// that is neither blank nor a plain decimal; NotFound "LedgerAccount" for the first written cell
// whose account the company does not have; Storage. On any failure nothing of the batch remains.
Result<std::int64_t> save_budget_batch(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::span<const CellInput> items);

}  // namespace mendavor::budgets
