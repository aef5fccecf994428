// Debit and credit totals of every ledger account over the posted lines of one or two fiscal
// years: exact decimals, never a query per account. Each whole period comes from the books'
// period totals (read_period_totals, report_store.h), a few rows per account however many lines
// the year holds; under asked days, a period whose bookings are all dated within them is whole
// too, and only the others are read line by line. Where the totals cannot stand for the lines
// (before the first start's pass, or a line amount they do not add) the year's lines are read
// instead. Both roads give the same figures to the byte: load_year_totals_from_lines, the fold of
// the lines as they are read, is the reference.
//
//   auto totals = TRY(reports::load_year_totals(pool, "acme", 2024));
//   const AccountFigures& cash = totals.of("1000");   // zeros when 1000 has no posted line
//
// Each line counts with its base-currency amount where it has one; an amount that does not parse
// counts as zero, a side other than "Debit" or "Credit" counts nowhere. A line counts whether or
// not its account has a ledger row: totalled_accounts() names the accounts a report walks, those
// without a row included. A YearTotals is a plain value: built once, then only read
// (thread-compatible).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "core/string_map.h"
#include "reports/report_store.h"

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

  // The ids of the accounts with posted lines in the years loaded, in no particular order.
  std::vector<std::string_view> account_ids() const;

 private:
  friend class YearTotalsFold;

  using Figures = std::array<AccountFigures, 2>;

  bool single_year_ = true;
  StringMap<Figures> accounts_;
};

// An account whose figures a report shows: a ledger account, or an id that posted lines name
// while the ledger has no row for it (`ledger` null). Views into the arguments of
// totalled_accounts, which must outlive it.
struct TotalledAccount {
  std::string_view id;
  const LedgerAccount* ledger = nullptr;

  // The ledger's description and type; "" and nothing without a ledger row.
  std::string description() const { return ledger ? ledger->description : std::string(); }
  std::optional<AccountType> type() const {
    return ledger ? std::optional<AccountType>(ledger->account_type) : std::nullopt;
  }
};

// The ledger's accounts in their order (by id, as list_accounts gives them) with the accounts
// that `totals` holds without a ledger row merged in by id, so that no posted line drops out of a
// report. Cannot fail.
std::vector<TotalledAccount> totalled_accounts(std::span<const LedgerAccount> ledger, const YearTotals& totals);

// The totals of `year1` (slot 0) and `year2` (slot 1); the two may be equal or in either order.
// Failure: Storage from the statement, Internal when a total leaves the decimal range.
Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                    std::int32_t year2);
// The totals of one year, of the bookings dated within `days` (the whole year when open).
Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                    const DayWindow& days = {});

// The same figures folded from the lines alone, whatever the totals hold: the reference of the
// loads above.
Result<YearTotals> load_year_totals_from_lines(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                               std::int32_t year2, const DayWindow& days = {});

// total += amount exactly; Internal when the sum leaves the decimal range (total unchanged).
Result<void> add_exactly(Decimal& total, const Decimal& amount);
// For folds inside a row visitor, which can only stop the pass: total += amount exactly, or the
// overflow kept in `overflow` and false (stop). Hand `overflow` on once the pass is over.
bool add_or_stop(Decimal& total, const Decimal& amount, std::optional<DomainError>& overflow);
// a - b exactly; Internal when the difference leaves the decimal range.
Result<Decimal> subtract_exactly(const Decimal& a, const Decimal& b);

}  // namespace mendavor::reports
