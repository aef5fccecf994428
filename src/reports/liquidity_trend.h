// The liquidity trend: the balance of the cash and bank accounts (ids that begin with 10 or 11)
// at the start of a fiscal year and at the end of each of its periods 1 to 12. The opening is
// every earlier fiscal year together with the year's period 0.
//
//   auto trend = TRY(reports::liquidity_trend(pool, "acme", 2024));
//
// Failure: Storage from a statement, Internal when a sum leaves the decimal range.
// Thread-safe; the record is a value.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct LiquidityTrend {
  std::int32_t fiscal_year = 0;
  Decimal opening_balance;        // debit minus credit
  std::vector<Decimal> balances;  // twelve: the balance at the end of periods 1 to 12
};

Result<LiquidityTrend> liquidity_trend(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::reports
