// The monthly trend: revenue (accounts 8...) and costs (accounts 4...) per period 1 to 12 of a
// fiscal year, as chart series under the labels of the periods' own months ("apr" first for a
// year from April). Opening journals and periods 0 and 13+ are left out; each line counts with its
// base-currency amount where it has one.
//
//   auto trend = TRY(reports::monthly_trend_report(pool, "acme", 2024, "both"));
//
// Failure: Storage from a statement, Internal when a sum leaves the decimal range.
// Thread-safe; the records are values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// The labels of the calendar months January to December, "jan".."dec".
extern const std::array<std::string_view, 12> kMonthLabels;

// The labels of periods 1 to 12 of a fiscal year, in period order.
using PeriodLabels = std::array<std::string_view, 12>;

// Each period labelled by the month it starts in (period_days, trend_store.h).
// Failure: Storage.
Result<PeriodLabels> period_labels(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

// Twelve amounts, index 0 for period 1.
using MonthlyAmounts = std::array<Decimal, 12>;

// Revenue counts credit lines positive, Expense debit lines.
enum class TrendSide { Revenue, Expense };

struct TrendSeries {
  std::string name;
  std::vector<Decimal> values;  // twelve, in period order
};

struct MonthlyTrend {
  std::int32_t fiscal_year = 0;
  PeriodLabels labels;
  std::vector<TrendSeries> series;  // "Omzet" before "Kosten"
};

// The year's amounts of the profit-and-loss accounts whose id begins with `prefix` (a fixed digit
// of the report, never request text), signed for `side`; an unreadable amount counts as zero.
Result<MonthlyAmounts> monthly_amounts(storage::Pool& pool, std::string_view company_id, std::string_view prefix,
                                       std::int32_t fiscal_year, TrendSide side);

// `kind` "both" gives both series (folded in one pass), "revenue" or "expense" one; any other
// text (case included) none, without reading the books (the labels are still read).
Result<MonthlyTrend> monthly_trend_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::string_view kind);

}  // namespace mendavor::reports
