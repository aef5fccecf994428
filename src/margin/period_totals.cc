// Recomputing and listing the margin scheme's monthly totals.
#include "margin/period_totals.h"

#include "core/amounts.h"
#include "core/log.h"
#include "core/validation.h"
#include "margin/margin_store.h"
#include "margin/margin_vat.h"

namespace mendavor::margin {
namespace {

// A failed read counts as no goods: the totals are a convenience that never fails a sale.
Decimal sum_prices(const Result<std::vector<std::string>>& prices) {
  Decimal total;
  if (!prices) {
    log::warn("margin period totals: prices not read: {}", prices.error().message());
    return total;
  }
  for (const std::string& text : *prices) add_to_total(total, read_stored_price(trim_white_space(text)));
  return total;
}

}  // namespace

void recompute_margin_period_totals(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                    std::uint32_t period_number) {
  auto first = date_from_ymd(fiscal_year, period_number, 1);
  if (!first) return;
  // The first day exists, so the year is within the calendar and year + 1 cannot overflow.
  auto next =
      period_number == 12 ? date_from_ymd(fiscal_year + 1, 1, 1) : date_from_ymd(fiscal_year, period_number + 1, 1);
  if (!next) return;
  const Date last = add_days(*next, -1);

  MonthTotals totals;
  totals.purchases = sum_prices(purchase_prices_between(pool, company_id, *first, last));
  totals.sales = sum_prices(sale_prices_between(pool, company_id, *first, last));
  const std::optional<MarginVat> figures = compute_margin_vat(totals.purchases, totals.sales);
  if (!figures) return;  // sums of prices written by other means; the old row stays
  totals.margin = figures->margin;
  totals.vat_on_margin = figures->vat_on_margin;
  if (auto stored = store_month_totals(pool, company_id, fiscal_year, static_cast<std::uint8_t>(period_number), totals);
      !stored) {
    log::warn("margin period totals {} {}-{} not stored: {}", company_id, fiscal_year, period_number,
              stored.error().message());
  }
}

Result<std::vector<PeriodTotalRow>> list_margin_period_totals(storage::Pool& pool, std::string_view company_id,
                                                              std::int32_t fiscal_year) {
  for (std::uint32_t period = 1; period <= 12; ++period) {
    recompute_margin_period_totals(pool, company_id, fiscal_year, period);
  }
  return list_month_totals(pool, company_id, fiscal_year);
}

}  // namespace mendavor::margin
