/*
 * Picks the year-over-year changes in a finished report that are large enough to mention and words
 * them in Dutch. build_insights first turns the column choice into pairs of column indexes, then
 * tests each row against each pair, and sorts and cuts the list only after all rows are done. It
 * reads computed cells and runs no query. Thresholds become Decimal once, before the loops, so the
 * comparisons with cells are exact.
 */
#include "custom_reports/report_insights.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "custom_reports/report_columns.h"

namespace mendavor::custom_reports {
namespace {

// Column indexes into a row's cells, plus the period name that goes into the sentence.
struct ComparisonPair {
  std::size_t current;
  std::size_t previous;
  std::string label;
};

bool is_condition(std::span<const ReportColumn> columns, std::size_t i) {
  return columns[i].condition() != nullptr;
}

// Labels are handed out by position, so the condition columns must come in period order starting
// with the first. With variance, columns 0 to 3 are current, previous, delta and percentage: the
// first pair is (0, 1), the scan skips 2 and 3, and the second pair is (4, 5). Without variance it
// is (2, 3).
std::vector<ComparisonPair> comparison_pairs(const ColumnSpec& choice, std::span<const ReportColumn> columns) {
  std::vector<ComparisonPair> pairs;
  if (std::holds_alternative<ColumnSpec::Comparison>(choice.value)) {
    if (columns.size() >= 2) pairs.push_back({0, 1, "jaar"});
    return pairs;
  }
  const auto* pc = std::get_if<ColumnSpec::PeriodComparison>(&choice.value);
  if (pc == nullptr) return pairs;
  std::vector<std::string> labels;
  switch (pc->granularity) {
    case ReportGranularity::Month: labels = collect_month_labels(1, 12); break;
    case ReportGranularity::Quarter:
      for (int q = 1; q <= 4; ++q) labels.push_back(fmt::format("Q{}", q));
      break;
    case ReportGranularity::Year: labels.push_back("jaar"); break;
  }
  // Each pair is a current column and the one after it; the next pair starts at the first
  // condition column past the pair, skipping the derived columns of the period.
  std::size_t i = 0;
  for (const std::string& label : labels) {
    if (i + 1 >= columns.size()) break;
    pairs.push_back({i, i + 1, label});
    std::size_t next = i + 2;
    while (next < columns.size() && !is_condition(columns, next)) ++next;
    i = next;
  }
  return pairs;
}

// A change equal to a threshold passes, since both tests reject only smaller values. From 1000 to
// 1200 the delta is 200 and the percentage 20, so thresholds of 200 and 20 still give an insight.
std::optional<Insight> insight_of(const ReportRow& row, const ComparisonPair& pair, const Decimal& amount_threshold,
                                  const Decimal& percent_threshold) {
  if (pair.current >= row.cells.size() || pair.previous >= row.cells.size()) return std::nullopt;
  const Decimal current = row.cells[pair.current];
  const Decimal previous = row.cells[pair.previous];
  const Decimal delta = saturating_difference(current, previous);
  if (delta.abs() < amount_threshold) return std::nullopt;
  std::optional<Decimal> pct;
  // With a previous value of zero no percentage exists, so the amount threshold alone decides, and
  // the empty `pct` later selects the "nieuwe post" sentence.
  if (!previous.is_zero()) {
    pct = percentage_change(current, previous);
    if (pct->abs() < percent_threshold) return std::nullopt;
  }
  Insight insight{.row_code = row.code,
                  .row_label = row.label,
                  .period_label = pair.label,
                  .current = current,
                  .previous = previous,
                  .delta = delta,
                  .pct = pct,
                  .sentence_nl = {},
                  .direction = delta.is_negative() ? "decrease" : "increase"};
  // Amount and percentage are written without sign because "lager" or "hoger" carries the
  // direction. Rounding to whole percents affects the text only; `pct` keeps its precision.
  if (pct) {
    insight.sentence_nl = fmt::format("{} is in {} €{} ({}%) {} dan vorig jaar (nu €{}, was €{}).", row.label,
                                      pair.label, euro_text(delta.abs()), pct->abs().round_dp(0),
                                      delta.is_negative() ? "lager" : "hoger", euro_text(current), euro_text(previous));
  } else {
    insight.sentence_nl = fmt::format("{} heeft in {} een nieuwe post van €{} (vorig jaar nog €0).", row.label,
                                      pair.label, euro_text(current));
  }
  return insight;
}

}  // namespace

std::string euro_text(const Decimal& value) {
  // Padded by text: a value near the top of the range has no room for two more digits.
  std::string text = value.round_dp(2).to_string();
  const std::size_t point = text.find('.');
  // Whole values have no point: "1200" becomes "1200,00". Otherwise the missing digits are added,
  // so "1200.5" has one decimal and gets one zero: "1200,50".
  if (point == std::string::npos) return text + ",00";
  text[point] = ',';
  text.append(2 - (text.size() - point - 1), '0');
  return text;
}

Decimal threshold_decimal(double value) {
  if (!std::isfinite(value)) return Decimal();
  // Fixed notation of a double needs at most 309 digits before the point, or under 330 after it,
  // so 400 characters hold any finite value.
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return Decimal();
  return Decimal::parse(std::string_view(text, static_cast<std::size_t>(end - text))).value_or(Decimal());
}

std::vector<Insight> build_insights(const ColumnSpec& choice, std::span<const ReportColumn> columns,
                                    std::span<const ReportRow> rows, const InsightConfig& config) {
  const std::vector<ComparisonPair> pairs = comparison_pairs(choice, columns);
  std::vector<Insight> insights;
  if (pairs.empty()) return insights;
  const Decimal amount_threshold = threshold_decimal(config.amount_threshold);
  const Decimal percent_threshold = threshold_decimal(config.percent_threshold);
  for (const ReportRow& row : rows) {
    for (const ComparisonPair& pair : pairs) {
      if (auto insight = insight_of(row, pair, amount_threshold, percent_threshold)) {
        insights.push_back(std::move(*insight));
      }
    }
  }
  // Sorting must precede the cut, or the first rows would win instead of the largest changes. Size
  // counts without sign: a drop of 300 comes before a rise of 200. Equal sizes keep row order,
  // then period order.
  std::stable_sort(insights.begin(), insights.end(),
                   [](const Insight& a, const Insight& b) { return a.delta.abs() > b.delta.abs(); });
  if (insights.size() > config.top_n) insights.resize(config.top_n);
  return insights;
}

}  // namespace mendavor::custom_reports
