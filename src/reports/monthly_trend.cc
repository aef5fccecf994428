// The monthly trend: one pass over the year's lines of each side's accounts.
#include "reports/monthly_trend.h"

#include <algorithm>

#include "reports/trend_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {

const std::array<std::string_view, 12> kMonthLabels = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                                       "jul", "aug", "sep", "okt", "nov", "dec"};

Result<MonthlyAmounts> monthly_amounts(storage::Pool& pool, std::string_view company_id, std::string_view prefix,
                                       std::int32_t fiscal_year, TrendSide side) {
  const std::string_view positive = side == TrendSide::Revenue ? "Credit" : "Debit";
  const std::string pattern = std::string(prefix) + "%";
  MonthlyAmounts months{};
  std::optional<DomainError> overflow;
  auto add_line = [&](const PeriodLine& line) {
    auto amount = Decimal::parse(line.amount);
    if (!amount) return true;
    const std::size_t index = static_cast<std::size_t>(std::clamp<std::int64_t>(line.period_number, 1, 12) - 1);
    return add_or_stop(months[index], line.side == positive ? *amount : -*amount, overflow);
  };
  TRY(for_each_profit_loss_line(pool, company_id, fiscal_year, pattern, add_line));
  if (overflow) return fail(std::move(*overflow));
  return months;
}

Result<MonthlyTrend> monthly_trend_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::string_view kind) {
  MonthlyTrend trend{fiscal_year, {}};
  auto add_series = [&](std::string name, const MonthlyAmounts& months) {
    trend.series.push_back({std::move(name), std::vector<Decimal>(months.begin(), months.end())});
  };
  if (kind == "both" || kind == "revenue") {
    add_series("Omzet", TRY(monthly_amounts(pool, company_id, "8", fiscal_year, TrendSide::Revenue)));
  }
  if (kind == "both" || kind == "expense") {
    add_series("Kosten", TRY(monthly_amounts(pool, company_id, "4", fiscal_year, TrendSide::Expense)));
  }
  return trend;
}

}  // namespace mendavor::reports
