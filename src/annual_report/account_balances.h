// Per-account balances (debit total minus credit total) of a company's booking lines in one or
// several fiscal years, for the annual report's proposals and multi-year figures: from the books'
// period totals (a few rows per account and period) where they stand for the lines, else one
// pass over the lines; exact decimals either way, however many accounts.
//
// Every booking of the year counts, also one that an approval rule holds back (is_posted 0): the
// proposals show what the books will hold once the approvals are decided. Each line counts with
// its base-currency amount where it has one, else its own; an amount that does not read as a
// decimal counts 0. A balance is given with its trailing fraction zeros dropped (1000.00 ->
// 1000, 250.50 -> 250.5).
//
// Failure: Storage with the database's text; Internal when a balance leaves the decimal range.
// Thread-safe: each call borrows one pool connection for its statement.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

using BalanceMap = std::unordered_map<std::string, Decimal>;
using BalanceMapByYear = std::unordered_map<std::string, std::map<std::int32_t, Decimal>>;

// The balances of `fiscal_year`. With `account_ids`, only those accounts, each present (0 without
// lines); an empty list gives an empty map without a statement. Without, every account that has
// lines in the year. The list may be of any length: it filters the lines, it is not bound.
Result<BalanceMap> sum_account_balances(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                        std::optional<std::span<const std::string>> account_ids);

// The balances of each of `fiscal_years`, by account and year. With `account_ids`, every listed
// account gets every listed year (0 where it has no lines); without, only the accounts and years
// that have lines. An empty list of years or of accounts gives an empty map without a statement.
Result<BalanceMapByYear> sum_account_balances_by_year(storage::Pool& pool, std::string_view company_id,
                                                      std::span<const std::int32_t> fiscal_years,
                                                      std::optional<std::span<const std::string>> account_ids);

// The same balances as sum_account_balances_by_year folded from the lines alone, whatever the
// period totals hold: the reference of the two above.
Result<BalanceMapByYear> sum_account_balances_by_year_from_lines(
    storage::Pool& pool, std::string_view company_id, std::span<const std::int32_t> fiscal_years,
    std::optional<std::span<const std::string>> account_ids);

}  // namespace mendavor::annual_report
