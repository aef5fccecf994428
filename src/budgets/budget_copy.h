// Copying a year's budget cells into another year, each amount multiplied by a factor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

struct BudgetCopyOutcome {
  std::int64_t source_count = 0;  // cells read from the source year
  std::int64_t copied = 0;        // cells written into the target year
  Decimal multiplier;             // the factor used, with its own fraction digits
};

// The copied amount: `amount` times `factor` exactly, rounded half to even to 2 fraction digits
// only when it has more (200 x 1.05 = 210.00, 12.345 x 1 = 12.34, 100.5 x 1 = 100.5); a zero
// product is plain 0. Nothing when the product leaves the decimal range.
std::optional<Decimal> scaled_budget_amount(const Decimal& amount, const Decimal& factor);

// Copies every cell of `source_year` into `target_year`, its amount scaled (a stored amount that
// is no decimal counts as 0) and its note kept. Without `overwrite` the target's own cells stay
// and only missing ones are added; with it the target year is emptied first, so it ends holding
// exactly the source's cells. The factor is `multiplier` read untrimmed as a plain decimal, or 1
// (scale 0) when it is absent or blank.
// Failure, before anything is read: Validation "source_year and target_year must differ";
// Validation "error.value.out_of_range" for a target year outside the books' years;
// Validation "invalid multiplier: {parser's reason}". After: Validation "the copied amount of
// account {a} month {m} is beyond the decimal range" for a product that does not fit; Storage.
// All of it runs in one transaction: on any failure nothing of the copy remains, not even the
// overwrite's removal.
Result<BudgetCopyOutcome> copy_budget_year(storage::Pool& pool, std::string_view company_id, std::int32_t source_year,
                                           std::int32_t target_year, std::optional<std::string_view> multiplier,
                                           bool overwrite);

}  // namespace mendavor::budgets
