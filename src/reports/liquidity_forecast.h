// The liquidity forecast: week by week from today, today's cash balance (accounts 10... and
// 11...; the cash at the start of today's fiscal year as the liquidity trend counts it, once also
// after a year-end close, and the year's cash lines up to today) plus the receipts of open
// customer invoices (accounts 13...) and minus the payments of open supplier invoices (accounts
// 16...), each in the week it falls due, plus the cash effect of every recurring template on each
// run date up to the horizon.
//
//   auto forecast = TRY(reports::liquidity_forecast(pool, {"acme", 12, 30, today_utc, 2025}));
//
// Failure: Storage from a statement, Internal when a sum leaves the decimal range. Unreadable
// amounts, dates and template lines count as zero or are skipped, never a failure.
// Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct ForecastRequest {
  std::string company_id;
  std::uint32_t weeks = 12;        // 0 is taken as 1, above 52 as 52
  std::int64_t payment_days = 30;  // echoed; computed as if clamped to +-1,000,000 days
  Date today;
  std::int32_t fiscal_year = 0;  // the one today falls in: its opening starts the cash
};

struct ForecastWeek {
  std::int64_t week = 0;  // 1 first
  Date week_ending;       // today + 7 x week
  Decimal inflow;
  Decimal outflow;  // non-negative
  Decimal net;
  Decimal balance;  // the starting balance plus the nets up to this week
};

struct LiquidityForecast {
  Decimal starting_balance;
  Date as_of;
  std::uint32_t weeks = 0;
  std::int64_t payment_days = 0;
  std::vector<ForecastWeek> items;
};

// The signed change of the cash accounts by one run of a template with these `lines` (a JSON
// array text): the "amount" strings of elements whose "account_id" string begins with 10 or 11,
// added for "Debit" (or no string side) and subtracted for any other side. Zero for text that is
// no JSON array; an amount that is no string or no decimal counts as zero.
Decimal template_cash_effect(std::string_view lines);

// The week index (0 first, at most weeks - 1) of a day `days_ahead` days after today; days
// before today fall in the first week.
std::size_t forecast_week_index(std::int64_t days_ahead, std::uint32_t weeks);

Result<LiquidityForecast> liquidity_forecast(storage::Pool& pool, const ForecastRequest& request);

}  // namespace mendavor::reports
