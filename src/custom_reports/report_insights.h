// Insights: short Dutch sentences about the largest changes against the previous year, picked
// from the rows of a report whose columns compare two years. Pure; thread-safe.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "custom_reports/report_config.h"
#include "custom_reports/report_result.h"

namespace mendavor::custom_reports {

// The insights of `rows` (in their final order) over the column pairs that compare a current with
// a previous year: one pair "jaar" for a Comparison, one per month ("jan".."dec"), quarter
// ("Q1".."Q4") or the year ("jaar") for a PeriodComparison, none for other columns. A pair of a row
// gives an insight when |delta| reaches the amount threshold and, with a nonzero previous value,
// |pct| reaches the percent threshold; the insights are ordered by |delta|, largest first (stable),
// and the first `top_n` kept. Sentences:
//   "Omzet is in jan €200,00 (20%) hoger dan vorig jaar (nu €1200,00, was €1000,00)."
//   "Omzet heeft in jan een nieuwe post van €500,00 (vorig jaar nog €0)."
std::vector<Insight> build_insights(const ColumnSpec& choice, std::span<const ReportColumn> columns,
                                    std::span<const ReportRow> rows, const InsightConfig& config);

// `value` rounded half to even to two decimals, written with exactly two, a comma for the point
// and no thousands separator ("1200,00", "-0,13").
std::string euro_text(const Decimal& value);

// A threshold as an exact decimal: the shortest text that reads back as the same double; 0 for
// a value that is not finite or lies beyond the decimal range.
Decimal threshold_decimal(double value);

}  // namespace mendavor::custom_reports
