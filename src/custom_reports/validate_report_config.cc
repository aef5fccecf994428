#include "custom_reports/validate_report_config.h"

#include "core/validation.h"

namespace mendavor::custom_reports {
namespace {

constexpr std::int32_t kFirstComparisonYear = 1900;

// The comparison years of comparison columns, when the columns compare.
std::optional<std::pair<std::int32_t, std::int32_t>> comparison_years(const ColumnSpec& columns) {
  if (const auto* c = std::get_if<ColumnSpec::Comparison>(&columns.value)) {
    return std::pair{c->current_year, c->previous_year};
  }
  if (const auto* c = std::get_if<ColumnSpec::PeriodComparison>(&columns.value)) {
    return std::pair{c->current_year, c->previous_year};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> validate_report_config(const ReportConfig& config) {
  if (const auto* group = std::get_if<RowSpec::AccountGroup>(&config.rows.value)) {
    if (group->level < 1 || group->level > 5) return "error.report.invalid_account_group_level";
  }
  if (const auto* dimension = std::get_if<RowSpec::Dimension>(&config.rows.value)) {
    if (is_blank(dimension->dimension_id)) return "error.report.empty_dimension_id";
  }
  const ReportFilter& filter = config.filter;
  if (filter.account_range && (filter.account_range->first.empty() || filter.account_range->last.empty())) {
    return "error.report.invalid_account_range";
  }
  if (filter.date_range && (filter.date_range->from.empty() || filter.date_range->to.empty())) {
    return "error.report.invalid_date_range";
  }
  for (const DimensionFilter& f : filter.dimension_filters) {
    if (f.dimension_id.empty() || f.value_ids.empty()) return "error.report.invalid_dimension_filter";
  }
  if (auto years = comparison_years(config.columns)) {
    if (years->first == years->second) return "error.report.comparison_years_equal";
    if (years->first < kFirstComparisonYear || years->second < kFirstComparisonYear) {
      return "error.report.invalid_comparison_year";
    }
  }
  if (config.insights.enabled) {
    if (config.insights.percent_threshold < 0) return "error.report.insight_percent_negative";
    if (config.insights.amount_threshold < 0) return "error.report.insight_amount_negative";
    if (config.insights.top_n == 0) return "error.report.insight_top_n_zero";
  }
  return std::nullopt;
}

}  // namespace mendavor::custom_reports
