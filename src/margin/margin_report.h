// The margin report: the goods sold in a year or a quarter, each with its own margin and VAT, and
// their totals computed article by article (a loss on one good is not set off against the VAT of
// another).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/result.h"
#include "margin/margin_good.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::margin {

struct ReportPeriod {
  Date first{};
  Date last{};
  std::string label;  // "Q2 2024" with a quarter (the number as given), "2024" without
};

// Quarters 1 to 3 are their three months; any other quarter (0, 4 and above) is October to
// December; no quarter is the whole year. Failure: Validation
// "error.invalid_date|year={y}&month={m}&day={d}" naming the first bound the calendar cannot hold.
Result<ReportPeriod> report_period(std::int32_t fiscal_year, std::optional<std::uint8_t> quarter);

struct MarginReport {
  std::string period;
  std::string method;  // the setting `margin_scheme_method`, handed on unchanged
  MarginTotals totals;
  std::int64_t goods_in_stock = 0;  // of every date
  std::vector<MarginGood> items;    // the goods sold in the period, by sale date
};

// The report of the company over the period. Failure: Validation as report_period; Storage.
Result<MarginReport> margin_scheme_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                          std::optional<std::uint8_t> quarter);

}  // namespace mendavor::margin
