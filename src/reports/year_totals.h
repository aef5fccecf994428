// Debit and credit totals of every ledger account over the posted lines of one or two fiscal
// years, folded in one pass over the lines as they are read: exact decimals, one statement per
// load, never a query per account.
//
//   auto totals = TRY(reports::load_year_totals(pool, "acme", 2024));
//   const AccountFigures& cash = totals.of("1000");   // zeros when 1000 has no posted line
//
// Each line counts with its base-currency amount where it has one; an amount that does not parse
// counts as zero, a side other than "Debit" or "Credit" counts nowhere. A YearTotals is a plain
// value: built once, then only read (thread-compatible).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"
#include "core/string_map.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// The figures of one account in one year; balance = debit - credit whatever the kind of account.
struct AccountFigures {
  Decimal debit;
  Decimal credit;
  Decimal balance;
};

class YearTotals {
 public:
  // The figures of `account_id` in the first (0) or second (1) year loaded; zeros without
  // fraction digits for an account without posted lines. With one year loaded both are that year.
  const AccountFigures& of(std::string_view account_id, std::size_t year = 0) const;

 private:
  friend Result<YearTotals> load_year_totals(storage::Pool&, std::string_view, std::int32_t, std::int32_t);

  using Figures = std::array<AccountFigures, 2>;

  bool single_year_ = true;
  StringMap<Figures> accounts_;
};

// The totals of `year1` (slot 0) and `year2` (slot 1); the two may be equal or in either order.
// Failure: Storage from the statement, Internal when a total leaves the decimal range.
Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                    std::int32_t year2);
// The totals of one year.
Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year);

// total += amount exactly; Internal when the sum leaves the decimal range (total unchanged).
Result<void> add_exactly(Decimal& total, const Decimal& amount);
// For folds inside a row visitor, which can only stop the pass: total += amount exactly, or the
// overflow kept in `overflow` and false (stop). Hand `overflow` on once the pass is over.
bool add_or_stop(Decimal& total, const Decimal& amount, std::optional<DomainError>& overflow);
// a - b exactly; Internal when the difference leaves the decimal range.
Result<Decimal> subtract_exactly(const Decimal& a, const Decimal& b);

}  // namespace mendavor::reports
