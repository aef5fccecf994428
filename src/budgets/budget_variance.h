// The budget variance: for one company and fiscal year, every account's monthly budget beside
// the actual figures of its posted booking lines, with the differences and the year's totals.
// The variance route answers it; the overrun alerts derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "budgets/budget_store.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::budgets {

// Amounts keep the scale their arithmetic gives: nothing is rounded, a slot that received nothing
// is 0, a budget stored as 500.00 stays 500.00.
struct MonthVariance {
  Decimal budget;
  Decimal actual;
  Decimal variance;  // budget - actual
};

struct AccountVariance {
  std::string account_id;
  std::string description;               // empty when the company has no ledger account with that number
  std::array<MonthVariance, 12> months;  // months 1 to 12
  Decimal budget_total;
  Decimal actual_total;
  Decimal variance_total;  // budget_total - actual_total
};

struct BudgetVariance {
  std::int32_t year = 0;
  std::vector<AccountVariance> items;  // every account with a budget row or a counted line,
                                       // by account number in byte order (10, 1000, 2)
};

// The signed actual value of one line: accounts whose number starts with "8" (revenue) count
// credits as positive, every other account debits; a side other than "Debit" or "Credit" counts
// zero. The amount is trimmed; an empty or unreadable one counts zero.
Decimal signed_line_amount(std::string_view account_id, std::string_view side, std::string_view amount);

// Validation "the budget figures of account {a} are beyond the decimal range": a sum, difference
// or percentage of the account's figures that does not fit a Decimal.
DomainError figures_out_of_range(std::string_view account_id);

// Builds the variance from its three reads (pure). A budget amount is read untrimmed, unreadable
// as zero; rows whose month or period is outside 1..12 are left out.
// Failure: Validation "the budget figures of account {a} are beyond the decimal range" when a sum
// or difference does not fit.
Result<BudgetVariance> build_budget_variance(std::int32_t year, std::span<const BudgetAmountRow> budgets,
                                             std::span<const ActualLineRow> lines,
                                             const std::unordered_map<std::string, std::string>& descriptions);

// The variance of `fiscal_year` from the current budgets and posted bookings; with `account_id`
// only that account (the empty text is a filter too). Three reads one after another, no
// transaction. Failure: Storage from the reads; the failures of build_budget_variance.
// Thread-safe.
Result<BudgetVariance> compute_budget_variance(storage::Pool& pool, std::string_view company_id,
                                               std::int32_t fiscal_year, std::optional<std::string_view> account_id);

}  // namespace mendavor::budgets
