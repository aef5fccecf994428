// The monthly trend: one pass over the year's lines folds both sides.
#include "reports/monthly_trend.h"

#include <algorithm>
#include <span>

#include "reports/trend_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {

const std::array<std::string_view, 12> kMonthLabels = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                                       "jul", "aug", "sep", "okt", "nov", "dec"};

Result<PeriodLabels> period_labels(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  const auto periods = TRY(period_days(pool, company_id, fiscal_year));
  PeriodLabels labels;
  for (std::size_t p = 0; p < periods.size(); ++p) {
    labels[p] = kMonthLabels[static_cast<unsigned>(periods[p].first_day.month()) - 1];
  }
  return labels;
}

namespace {

// One side of the trend being folded: the lines of its accounts, signed for it.
struct SideFold {
  std::string_view prefix;
  TrendSide side;
  MonthlyAmounts months{};
};

// Folds the year's lines of one or two sides in one pass.
Result<void> fold_sides(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                        std::span<SideFold> sides) {
  const std::string first = std::string(sides.front().prefix) + "%";
  const std::string last = std::string(sides.back().prefix) + "%";
  std::optional<DomainError> overflow;
  auto add_line = [&](const PeriodLine& line) {
    auto fold = std::ranges::find_if(sides, [&](const SideFold& f) { return line.account_id.starts_with(f.prefix); });
    auto amount = Decimal::parse(line.amount);
    if (fold == sides.end() || !amount) return true;
    const std::string_view positive = fold->side == TrendSide::Revenue ? "Credit" : "Debit";
    const std::size_t index = static_cast<std::size_t>(std::clamp<std::int64_t>(line.period_number, 1, 12) - 1);
    return add_or_stop(fold->months[index], line.side == positive ? *amount : -*amount, overflow);
  };
  TRY(for_each_profit_loss_line(pool, company_id, fiscal_year, first, last, add_line));
  if (overflow) return fail(std::move(*overflow));
  return {};
}

}  // namespace

Result<MonthlyAmounts> monthly_amounts(storage::Pool& pool, std::string_view company_id, std::string_view prefix,
                                       std::int32_t fiscal_year, TrendSide side) {
  SideFold fold{prefix, side};
  TRY(fold_sides(pool, company_id, fiscal_year, std::span(&fold, 1)));
  return fold.months;
}

Result<MonthlyTrend> monthly_trend_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::string_view kind) {
  std::vector<SideFold> sides;
  if (kind == "both" || kind == "revenue") sides.push_back({"8", TrendSide::Revenue});
  if (kind == "both" || kind == "expense") sides.push_back({"4", TrendSide::Expense});
  MonthlyTrend trend{fiscal_year, TRY(period_labels(pool, company_id, fiscal_year)), {}};
  if (sides.empty()) return trend;
  TRY(fold_sides(pool, company_id, fiscal_year, sides));
  for (const SideFold& fold : sides) {
    trend.series.push_back({fold.side == TrendSide::Revenue ? "Omzet" : "Kosten",
                            std::vector<Decimal>(fold.months.begin(), fold.months.end())});
  }
  return trend;
}

}  // namespace mendavor::reports
