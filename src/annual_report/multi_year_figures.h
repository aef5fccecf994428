// The totals of a company's sections over a window of consecutive fiscal years, per top-level
// group of the report (assets to financial result), from one batched balance statement.
// Calculated sections and sections under any other root key (pl_tax) are left out.
//
//   auto years = multi_year_window(2024, 3);  // 2022, 2023, 2024
//   auto figures = TRY(multi_year_figures(pool, "acme", years));
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

struct MultiYearSection {
  std::string label;
  std::vector<Decimal> values;  // one per year of the window
};

struct MultiYearGroup {
  std::string parent;
  std::string label;
  std::vector<MultiYearSection> sections;  // in tree order
  std::vector<Decimal> totals;             // one per year of the window
};

struct MultiYearFigures {
  std::vector<std::int32_t> fiscal_years;  // the window's, oldest first
  std::vector<MultiYearGroup> groups;      // the six groups, assets first
};

// The `count` fiscal years up to and including `last`, oldest first; a window that would reach
// below the smallest 32-bit year is cut off there.
std::vector<std::int32_t> multi_year_window(std::int32_t last, std::int32_t count);

// Each group's sections with the balances of their placed accounts added up per year, credit minus
// debit in the liabilities, revenue, cost-of-sales and financial groups, and the group's totals.
// Failure: Storage; Internal when a sum leaves the decimal range. Writes nothing; thread-safe.
Result<MultiYearFigures> multi_year_figures(storage::Pool& pool, std::string_view company_id,
                                            std::span<const std::int32_t> years);

// The figures of the `count` years (5 when none, held to 2..10) up to `last` (the current UTC year
// when none), every amount as shown: two decimals, half to even, when it has more; otherwise as it
// is. Failure: as multi_year_figures.
Result<MultiYearFigures> shown_multi_year_figures(storage::Pool& pool, std::string_view company_id,
                                                  std::optional<std::int32_t> last, std::optional<std::int32_t> count);

}  // namespace mendavor::annual_report
