// The margin report.
#include "margin/margin_report.h"

#include <fmt/format.h>

#include "core/amounts.h"
#include "margin/margin_store.h"
#include "storage/settings.h"

namespace mendavor::margin {

Result<ReportPeriod> report_period(std::int32_t fiscal_year, std::optional<std::uint8_t> quarter) {
  struct Months {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t last_day;
  };
  // The last days can be constants because no quarter ends in February, so leap years play no
  // part.
  static constexpr Months kQuarters[] = {{1, 3, 31}, {4, 6, 30}, {7, 9, 30}, {10, 12, 31}};
  Months months{1, 12, 31};
  // Quarter 2 picks index 1, April to June; 0 and 7 both pick index 3. The label below still shows
  // the number given, so 7 in 2024 reads "Q7 2024" over October to December.
  if (quarter) months = kQuarters[*quarter >= 1 && *quarter <= 3 ? *quarter - 1 : 3];
  ReportPeriod period;
  period.first = TRY(date_from_ymd(fiscal_year, months.first, 1));
  period.last = TRY(date_from_ymd(fiscal_year, months.last, months.last_day));
  period.label = quarter ? fmt::format("Q{} {}", *quarter, fiscal_year) : fmt::format("{}", fiscal_year);
  return period;
}

Result<MarginReport> margin_scheme_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::optional<std::uint8_t> quarter) {
  MarginReport report;
  // Only reported: the method chosen here does not change how the totals below are computed.
  report.method = storage::get_setting(pool, company_id, "margin_scheme_method", "per_article");
  ReportPeriod period = TRY(report_period(fiscal_year, quarter));
  report.period = std::move(period.label);
  // Fills report.totals by reference along with the items. Only the label was moved out of period,
  // so its dates are still intact.
  report.items = TRY(sold_goods_between(pool, company_id, period.first, period.last, report.totals));
  report.goods_in_stock = TRY(count_in_stock(pool, company_id));
  return report;
}

}  // namespace mendavor::margin
