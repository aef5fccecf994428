// The liquidity trend: the opening from one pass over the cash lines of the opening, the
// movements from one pass over the year's; the cash up to a day from the opening and the year's
// lines up to it.
#include "reports/liquidity_trend.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/amounts.h"
#include "reports/trend_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {

namespace {

// Debit minus credit of the cash lines `pass` hands over (it calls the visitor per line).
template <class Pass>
Result<Decimal> net_cash(const Pass& pass) {
  Decimal debit;
  Decimal credit;
  std::optional<DomainError> overflow;
  auto add_line = [&](std::string_view side, std::string_view amount) {
    if (side != "Debit" && side != "Credit") return true;
    return add_or_stop(side == "Debit" ? debit : credit, amount_or_zero(amount), overflow);
  };
  TRY(pass(SideAmountVisitor(add_line)));
  if (overflow) return fail(std::move(*overflow));
  return subtract_exactly(debit, credit);
}

}  // namespace

Result<Decimal> cash_at_year_start(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  return net_cash(
      [&](const SideAmountVisitor& visit) { return for_each_cash_opening_line(pool, company_id, fiscal_year, visit); });
}

Result<Decimal> cash_through_day(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                 const Date& day) {
  Decimal cash = TRY(cash_at_year_start(pool, company_id, fiscal_year));
  const std::string day_text = format_date(day);
  TRY(add_exactly(cash, TRY(net_cash([&](const SideAmountVisitor& visit) {
                    return for_each_cash_year_line_through(pool, company_id, fiscal_year, day_text, visit);
                  }))));
  return cash;
}

Result<LiquidityTrend> liquidity_trend(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  LiquidityTrend trend{fiscal_year,
                       TRY(cash_at_year_start(pool, company_id, fiscal_year)),
                       TRY(period_labels(pool, company_id, fiscal_year)),
                       {}};

  std::optional<DomainError> overflow;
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
