// The liquidity trend: the balance of the cash and bank accounts (ids that begin with 10 or 11)
// at the start of a fiscal year and at the end of each of its periods 1 to 12, each period
// labelled by its own month. The opening is the cash at the year's start counted once: the year's
// opening booking (period 0) where it has one, else what the years before it add up to from
// their latest opening on (for_each_cash_opening_line, trend_store.h), so a year-end close, which
// repeats the closed year's balances in the next year's period 0, does not count them twice.
//
//   auto trend = TRY(reports::liquidity_trend(pool, "acme", 2024));
//
// Failure: Storage from a statement, Internal when a sum leaves the decimal range.
// Thread-safe; the record is a value.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"
#include "reports/monthly_trend.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct LiquidityTrend {
  std::int32_t fiscal_year = 0;
  Decimal opening_balance;  // debit minus credit
  PeriodLabels labels;
  std::vector<Decimal> balances;  // twelve: the balance at the end of periods 1 to 12
};

// The cash at the start of `fiscal_year`, counted once as above: the trend's opening.
Result<Decimal> cash_at_year_start(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);
// The cash at the end of `day`, a day of `fiscal_year`: the year's start as above and the year's
// posted cash lines after its opening dated up to that day.
Result<Decimal> cash_through_day(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                 const Date& day);

Result<LiquidityTrend> liquidity_trend(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::reports
