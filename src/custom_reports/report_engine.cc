#include "custom_reports/report_engine.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "custom_reports/report_columns.h"
#include "custom_reports/report_insights.h"
#include "custom_reports/validate_report_config.h"
#include "storage/pool.h"

namespace mendavor::custom_reports {
namespace {

constexpr std::string_view kLogTarget = "mendavor::custom_reports";

// SQLite's limit on the columns of one result (SQLITE_MAX_COLUMN), less the code and the label.
constexpr std::size_t kMaxConditionColumns = 2000 - 2;

constexpr std::array<std::string_view, 5> kGroupPrefixes{"SUBSTR(tl.account_id, 1, 1)", "SUBSTR(tl.account_id, 1, 2)",
                                                         "SUBSTR(tl.account_id, 1, 3)", "SUBSTR(tl.account_id, 1, 4)",
                                                         "SUBSTR(tl.account_id, 1, 5)"};

// "?,?,?" for `count` values.
std::string placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
  return text;
}

void add_in_list(std::vector<std::string>& conditions, std::vector<std::string>& binds, std::string_view column,
                 const std::optional<std::vector<std::string>>& ids) {
  if (!ids || ids->empty()) return;
  conditions.push_back(fmt::format("{} IN ({})", column, placeholders(ids->size())));
  binds.insert(binds.end(), ids->begin(), ids->end());
}

std::string order_by(const SortSpec& sort) {
  const bool desc = sort.direction == ReportSortDirection::Desc;
  switch (sort.by) {
    case ReportSortBy::Code: return desc ? "ORDER BY row_code DESC" : "ORDER BY row_code ASC";
    case ReportSortBy::Label: return desc ? "ORDER BY row_label DESC" : "ORDER BY row_label ASC";
    case ReportSortBy::Total: break;  // ordered after reading
  }
  return "ORDER BY row_label ASC";
}

std::string year_bound(std::int32_t year, std::string_view month_day) {
  return fmt::format("{:04}-{}", year, month_day);
}

Decimal saturating_sum(const Decimal& a, const Decimal& b) {
  if (auto sum = a.checked_add(b)) return *sum;
  return b.is_negative() ? -largest_decimal() : largest_decimal();
}

// The sum of the row's condition cells: what "by total" orders on.
Decimal row_total(const std::vector<ReportColumn>& columns, const ReportRow& row) {
  Decimal total;
  for (std::size_t i = 0; i < columns.size() && i < row.cells.size(); ++i) {
    if (columns[i].condition()) total = saturating_sum(total, row.cells[i]);
  }
  return total;
}

std::string text_or_empty(const storage::SqlValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  return {};
}

// A cell as the aggregate wrote it; zero when it cannot be read.
Decimal cell_of(const storage::SqlValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return Decimal::parse(*text).value_or(Decimal());
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return Decimal(*integer);
  return Decimal();
}

}  // namespace

ReportPeriod resolve_report_period(const ReportConfig& config) {
  if (const auto* c = std::get_if<ColumnSpec::Comparison>(&config.columns.value)) {
    return {year_bound(std::min(c->current_year, c->previous_year), "01-01"),
            year_bound(std::max(c->current_year, c->previous_year), "12-31")};
  }
  if (const auto* c = std::get_if<ColumnSpec::PeriodComparison>(&config.columns.value)) {
    return {year_bound(std::min(c->current_year, c->previous_year), "01-01"),
            year_bound(std::max(c->current_year, c->previous_year), "12-31")};
  }
  if (const auto& range = config.filter.date_range) return {range->from, range->to};
  const auto year = static_cast<std::int32_t>(static_cast<int>(clock::today_utc().year()));
  return {year_bound(year, "01-01"), year_bound(year, "12-31")};
}

RowGroupingSql row_grouping_sql(const RowSpec& rows) {
  if (const auto* group = std::get_if<RowSpec::AccountGroup>(&rows.value)) {
    const std::size_t level = std::clamp<std::size_t>(group->level, 1, kGroupPrefixes.size());
    const std::string prefix(kGroupPrefixes[level - 1]);
    return {"", std::nullopt, prefix, prefix};
  }
  if (const auto* dimension = std::get_if<RowSpec::Dimension>(&rows.value)) {
    return {
        "LEFT JOIN transaction_line_analysis tla_r ON tla_r.company_id = tl.company_id AND tla_r.transaction_id = "
        "tl.transaction_id AND tla_r.line_nr = tl.line_nr AND tla_r.dimension_id = ? LEFT JOIN analysis_values "
        "av_r ON av_r.company_id = tl.company_id AND av_r.id = tla_r.value_id",
        dimension->dimension_id, "COALESCE(av_r.code, '(none)')", "COALESCE(av_r.name, '(geen tag)')"};
  }
  if (std::holds_alternative<RowSpec::Journal>(rows.value)) {
    return {"LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id", std::nullopt, "t.journal_id",
            "COALESCE(j.description, t.journal_id)"};
  }
  return {"LEFT JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id", std::nullopt,
          "tl.account_id", "COALESCE(la.description, tl.account_id)"};
}

MeasureSql measure_sql(ReportMeasure measure) {
  switch (measure) {
    case ReportMeasure::DebitMinusCredit:
      return {"tl.amount", "(CASE tl.debit_credit WHEN 'Debit' THEN 1 WHEN 'Credit' THEN -1 ELSE 0 END)"};
    case ReportMeasure::CreditMinusDebit:
      return {"tl.amount", "(CASE tl.debit_credit WHEN 'Credit' THEN 1 WHEN 'Debit' THEN -1 ELSE 0 END)"};
    case ReportMeasure::DebitTotal: return {"tl.amount", "(CASE tl.debit_credit WHEN 'Debit' THEN 1 ELSE 0 END)"};
    case ReportMeasure::CreditTotal: return {"tl.amount", "(CASE tl.debit_credit WHEN 'Credit' THEN 1 ELSE 0 END)"};
    case ReportMeasure::LineCount: break;
  }
  return {"1", "1"};
}

ReportStatement report_statement(const ReportConfig& config, std::string_view company_id, const ReportPeriod& period,
                                 const std::vector<ReportColumn>& columns) {
  const RowGroupingSql rows = row_grouping_sql(config.rows);
  const MeasureSql measure = measure_sql(config.measure);
  ReportStatement statement;
  std::vector<std::string>& binds = statement.binds;
  if (rows.dimension_id) binds.push_back(*rows.dimension_id);

  std::string select = rows.code_sql + " AS row_code, " + rows.label_sql + " AS row_label";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (const std::string* condition = columns[i].condition()) {
      select +=
          fmt::format(", decimal_sum({}, {}) FILTER (WHERE {}) AS col_{}", measure.amount, measure.sign, *condition, i);
    }
  }

  std::vector<std::string> conditions{"t.company_id = ?", "t.date >= ?", "t.date <= ?", "t.is_posted = 1"};
  binds.insert(binds.end(), {std::string(company_id), period.from, period.to});
  const ReportFilter& filter = config.filter;
  if (filter.account_range) {
    conditions.push_back("tl.account_id >= ? AND tl.account_id <= ?");
    binds.insert(binds.end(), {filter.account_range->first, filter.account_range->last});
  }
  add_in_list(conditions, binds, "tl.account_id", filter.account_ids);
  add_in_list(conditions, binds, "t.journal_id", filter.journal_ids);
  add_in_list(conditions, binds, "tl.relation_id", filter.relation_ids);
  for (const DimensionFilter& dimension : filter.dimension_filters) {
    if (dimension.value_ids.empty()) continue;
    conditions.push_back(
        fmt::format("EXISTS (SELECT 1 FROM transaction_line_analysis tla WHERE tla.company_id = tl.company_id AND "
                    "tla.transaction_id = tl.transaction_id AND tla.line_nr = tl.line_nr AND tla.dimension_id = ? AND "
                    "tla.value_id IN ({}))",
                    placeholders(dimension.value_ids.size())));
    binds.push_back(dimension.dimension_id);
    binds.insert(binds.end(), dimension.value_ids.begin(), dimension.value_ids.end());
  }

  std::string where;
  for (const std::string& condition : conditions) where += (where.empty() ? "" : " AND ") + condition;
  // The period's bookings first, then their lines by the booking key (the index named): without
  // statistics the planner would as soon read every line of the company through another index.
  statement.sql = fmt::format(
      "SELECT {} FROM transactions t CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
      "ON tl.company_id = t.company_id AND tl.transaction_id = t.id {} WHERE {} GROUP BY row_code, row_label {}",
      select, rows.join, where, order_by(config.sort));
  return statement;
}

std::expected<ReportResult, std::string> build_report_sql(storage::Pool& pool, std::string_view company_id,
                                                          const ReportConfig& config) {
  if (auto key = validate_report_config(config)) return std::unexpected(std::string(*key));
  const ReportPeriod period = resolve_report_period(config);
  if (count_report_columns(config.columns, period.from, period.to) > kMaxConditionColumns) {
    return std::unexpected(std::string("query: too many columns in result set"));
  }
  const std::vector<ReportColumn> columns = build_report_columns(config.columns, period.from, period.to);
  const ReportStatement statement = report_statement(config, company_id, period, columns);

  storage::Params params(statement.binds.begin(), statement.binds.end());
  auto fetched = pool.fetch_all(statement.sql, params);
  if (!fetched) {
    log::at(log::Level::error, kLogTarget, "custom report query failed for company {}: {}", company_id,
            fetched.error().text());
    return std::unexpected("query: " + fetched.error().text());
  }

  ReportResult result;
  result.columns.reserve(columns.size());
  for (const ReportColumn& column : columns) result.columns.push_back(column.label);
  result.totals.assign(columns.size(), Decimal());
  result.rows.reserve(fetched->size());
  for (const storage::Row& fetched_row : *fetched) {
    ReportRow row{text_or_empty(fetched_row.at(0)), text_or_empty(fetched_row.at(1)),
                  std::vector<Decimal>(columns.size())};
    std::size_t value = 2;  // the condition columns follow the code and the label
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i].condition()) continue;
      if (value < fetched_row.size()) row.cells[i] = cell_of(fetched_row.at(value));
      ++value;
      result.totals[i] = saturating_sum(result.totals[i], row.cells[i]);
    }
    fill_derived_cells(columns, row.cells);
    result.rows.push_back(std::move(row));
  }
  fill_derived_cells(columns, result.totals);

  if (config.sort.by == ReportSortBy::Total && result.rows.size() >= 2) {
    std::vector<std::pair<Decimal, std::size_t>> order;
    order.reserve(result.rows.size());
    for (std::size_t i = 0; i < result.rows.size(); ++i) order.emplace_back(row_total(columns, result.rows[i]), i);
    const bool desc = config.sort.direction == ReportSortDirection::Desc;
    std::stable_sort(order.begin(), order.end(),
                     [desc](const auto& a, const auto& b) { return desc ? a.first > b.first : a.first < b.first; });
    std::vector<ReportRow> sorted;
    sorted.reserve(result.rows.size());
    for (const auto& [total, i] : order) sorted.push_back(std::move(result.rows[i]));
    result.rows = std::move(sorted);
  }

  if (config.insights.enabled) result.insights = build_insights(config.columns, columns, result.rows, config.insights);
  return result;
}

}  // namespace mendavor::custom_reports
