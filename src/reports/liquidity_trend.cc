// The liquidity trend: the opening from one pass over the cash lines of the opening, the
// movements from one pass over the year's.
#include "reports/liquidity_trend.h"

#include <algorithm>
#include <array>

#include "core/amounts.h"
#include "reports/trend_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {

Result<LiquidityTrend> liquidity_trend(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  LiquidityTrend trend{fiscal_year, {}, TRY(period_labels(pool, company_id, fiscal_year)), {}};
  Decimal debit;
  Decimal credit;
  std::optional<DomainError> overflow;
  auto add_opening = [&](std::string_view side, std::string_view amount) {
    if (side != "Debit" && side != "Credit") return true;
    return add_or_stop(side == "Debit" ? debit : credit, amount_or_zero(amount), overflow);
  };
  TRY(for_each_cash_opening_line(pool, company_id, fiscal_year, add_opening));
  if (overflow) return fail(std::move(*overflow));
  trend.opening_balance = TRY(subtract_exactly(debit, credit));

  std::array<Decimal, 12> movements{};
  auto add_movement = [&](const PeriodLine& line) {
    const Decimal amount = amount_or_zero(line.amount);
    const std::size_t index = static_cast<std::size_t>(std::clamp<std::int64_t>(line.period_number, 1, 12) - 1);
    return add_or_stop(movements[index], line.side == "Debit" ? amount : -amount, overflow);
  };
  TRY(for_each_cash_period_line(pool, company_id, fiscal_year, add_movement));
  if (overflow) return fail(std::move(*overflow));

  Decimal balance = trend.opening_balance;
  for (const Decimal& movement : movements) {
    TRY(add_exactly(balance, movement));
    trend.balances.push_back(balance);
  }
  return trend;
}

}  // namespace mendavor::reports
