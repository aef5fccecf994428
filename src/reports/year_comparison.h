// Two fiscal years of one company side by side, account by account: each year's debit, credit and
// balance, the change of the balance and that change as a percentage of the first year's balance.
// Both years come from one fold of their posted lines (year_totals.h); every account takes part,
// and an account that posted lines name without a ledger row is listed under its id with the
// empty description and no type.
//
//   auto comparison = TRY(reports::year_comparison(pool, "acme", 2023, 2024));
//
// Failure: Storage from a statement, Internal when a figure leaves the decimal range.
// Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

class YearTotals;

struct ComparisonLine {
  std::string account_id;
  std::string description;
  std::optional<AccountType> account_type;  // nothing: the account has no ledger row
  Decimal year1_debit;
  Decimal year1_credit;
  Decimal year1_balance;
  Decimal year2_debit;
  Decimal year2_credit;
  Decimal year2_balance;
  Decimal difference;             // year2_balance - year1_balance
  std::string percentage_change;  // see percentage_change_text
};

struct ComparisonTotals {
  Decimal year1_debit;
  Decimal year1_credit;
  Decimal year2_debit;
  Decimal year2_credit;
};

struct YearComparison {
  std::int32_t year1 = 0;
  std::int32_t year2 = 0;
  std::vector<ComparisonLine> lines;  // accounts with a non-zero total in either year, by id
  ComparisonTotals totals;
};

// (after - before) * 100 / before, exact, written with exactly one fraction digit: cut, never
// rounded (12.36 -> "12.3", -7.99 -> "-7.9"), a whole number gains ".0", and a negative value
// keeps its sign when only zeros remain (-0.04 -> "-0.0"). "0.0" when `before` is zero.
// Internal when the quotient leaves the decimal range.
Result<std::string> percentage_change_text(const Decimal& before, const Decimal& after);

// The lines of `accounts` from totals loaded for (year1, year2), in the accounts' order, with the
// accounts without a ledger row merged in by id.
Result<YearComparison> compare_years(std::span<const LedgerAccount> accounts, const YearTotals& totals,
                                     std::int32_t year1, std::int32_t year2);

Result<YearComparison> year_comparison(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                       std::int32_t year2);

}  // namespace mendavor::reports
