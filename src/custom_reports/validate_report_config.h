// The one consistency check of a report definition, run before a definition is stored, previewed
// or turned into SQL.
#pragma once

#include <optional>
#include <string_view>

#include "custom_reports/report_config.h"

namespace mendavor::custom_reports {

// Nothing when `config` is consistent, else the error key of the first failing check, in this
// order: account-group level outside 1..5 ("error.report.invalid_account_group_level"); a blank
// dimension id of dimension rows ("error.report.empty_dimension_id"); an empty bound of the
// account range ("error.report.invalid_account_range"); an empty end of the date range
// ("error.report.invalid_date_range"); a dimension filter with an empty id or no values
// ("error.report.invalid_dimension_filter"); comparison columns with equal years
// ("error.report.comparison_years_equal") or a year below 1900
// ("error.report.invalid_comparison_year"); and, only for enabled insights, a negative percent or
// amount threshold or a top_n of 0 ("error.report.insight_percent_negative",
// "error.report.insight_amount_negative", "error.report.insight_top_n_zero"). "Empty" means
// length zero, except for the dimension id of the rows, where white space alone is blank too.
// Looks nothing up; pure and thread-safe.
std::optional<std::string_view> validate_report_config(const ReportConfig& config);

}  // namespace mendavor::custom_reports
