#include "custom_reports/report_columns.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/dates.h"

namespace mendavor::custom_reports {
namespace {

constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mrt", "apr", "mei", "jun",
                                                   "jul", "aug", "sep", "okt", "nov", "dec"};

bool is_leap_year(std::int64_t year) {
  return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int days_in_month(std::int64_t year, int month) {
  switch (month) {
    case 2: return is_leap_year(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

std::string month_condition(std::int64_t year, int month) {
  return fmt::format("t.date >= '{0:04}-{1:02}-01' AND t.date <= '{0:04}-{1:02}-{2:02}'", year, month,
                     days_in_month(year, month));
}

std::string quarter_condition(std::int64_t year, int quarter) {
  static constexpr std::array<int, 4> kLastDay{31, 30, 30, 31};
  return fmt::format("t.date >= '{0:04}-{1:02}-01' AND t.date <= '{0:04}-{2:02}-{3:02}'", year, quarter * 3 - 2,
                     quarter * 3, kLastDay[static_cast<std::size_t>(quarter - 1)]);
}

std::string year_condition(std::int64_t year) {
  return fmt::format("t.date >= '{0:04}-01-01' AND t.date <= '{0:04}-12-31'", year);
}

ReportColumn condition_column(std::string label, std::string condition) {
  return {std::move(label), {ReportColumnKind::Condition{std::move(condition)}}};
}

struct YearMonth {
  std::int64_t year;
  int month;
};

// The year and month of a period bound; a text that is no date falls back to the current UTC
// year's first (start) or last (end) month.
YearMonth bound_of(std::string_view text, bool start) {
  if (auto date = parse_date(text)) {
    return {static_cast<int>(date->year()), static_cast<int>(static_cast<unsigned>(date->month()))};
  }
  return {static_cast<int>(clock::today_utc().year()), start ? 1 : 12};
}

// The steps of a period report: months, quarters or years counted from year 0, first and last.
struct Steps {
  std::int64_t first;
  std::int64_t last;
  std::size_t count() const { return last < first ? 0 : static_cast<std::size_t>(last - first + 1); }
};

Steps period_steps(ReportGranularity granularity, std::string_view from, std::string_view to) {
  const YearMonth start = bound_of(from, true);
  const YearMonth end = bound_of(to, false);
  switch (granularity) {
    case ReportGranularity::Month: return {start.year * 12 + start.month - 1, end.year * 12 + end.month - 1};
    case ReportGranularity::Quarter:
      return {start.year * 4 + (start.month - 1) / 3, end.year * 4 + (end.month - 1) / 3};
    case ReportGranularity::Year: break;
  }
  return {start.year, end.year};
}

// Floor division for the step numbers of years before year 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::vector<ReportColumn> period_columns(ReportGranularity granularity, std::string_view from, std::string_view to) {
  const Steps steps = period_steps(granularity, from, to);
  std::vector<ReportColumn> columns;
  columns.reserve(steps.count());
  for (std::int64_t step = steps.first; step <= steps.last; ++step) {
    switch (granularity) {
      case ReportGranularity::Month: {
        const std::int64_t year = floor_div(step, 12);
        const int month = static_cast<int>(step - year * 12) + 1;
        columns.push_back(
            condition_column(fmt::format("{}-{:04}", month_abbreviation(month), year), month_condition(year, month)));
        break;
      }
      case ReportGranularity::Quarter: {
        const std::int64_t year = floor_div(step, 4);
        const int quarter = static_cast<int>(step - year * 4) + 1;
        columns.push_back(condition_column(fmt::format("Q{} {:04}", quarter, year), quarter_condition(year, quarter)));
        break;
      }
      case ReportGranularity::Year:
        columns.push_back(condition_column(fmt::format("{:04}", step), year_condition(step)));
        break;
    }
  }
  return columns;
}

// The periods of one calendar year of a period comparison: their labels and their conditions.
struct YearPeriod {
  std::string label;
  int number;  // month or quarter; unused for the whole year
};

std::vector<YearPeriod> periods_of_a_year(ReportGranularity granularity) {
  std::vector<YearPeriod> periods;
  switch (granularity) {
    case ReportGranularity::Month:
      for (int m = 1; m <= 12; ++m) periods.push_back({std::string(month_abbreviation(m)), m});
      break;
    case ReportGranularity::Quarter:
      for (int q = 1; q <= 4; ++q) periods.push_back({fmt::format("Q{}", q), q});
      break;
    case ReportGranularity::Year: periods.push_back({"Jaar", 0}); break;
  }
  return periods;
}

std::string period_condition(ReportGranularity granularity, std::int64_t year, int number) {
  switch (granularity) {
    case ReportGranularity::Month: return month_condition(year, number);
    case ReportGranularity::Quarter: return quarter_condition(year, number);
    case ReportGranularity::Year: break;
  }
  return year_condition(year);
}

void add_variance(std::vector<ReportColumn>& columns, std::size_t current, std::string delta_label,
                  std::string pct_label) {
  columns.push_back({std::move(delta_label), {ReportColumnKind::Delta{current, current + 1}}});
  columns.push_back({std::move(pct_label), {ReportColumnKind::Pct{current, current + 1}}});
}

Decimal signed_largest(bool negative) {
  return negative ? -largest_decimal() : largest_decimal();
}

}  // namespace

Decimal largest_decimal() {
  return Decimal::from_parts((static_cast<__int128>(1) << 96) - 1, 0);
}

std::string_view month_abbreviation(int month) {
  return month >= 1 && month <= 12 ? kMonths[static_cast<std::size_t>(month - 1)] : std::string_view("??");
}

std::vector<std::string> collect_month_labels(int first, int last) {
  std::vector<std::string> labels;
  for (int month = first; month <= last; ++month) labels.emplace_back(month_abbreviation(month));
  return labels;
}

std::vector<ReportColumn> build_report_columns(const ColumnSpec& choice, std::string_view from, std::string_view to) {
  std::vector<ReportColumn> columns;
  if (std::holds_alternative<ColumnSpec::Total>(choice.value)) {
    columns.push_back(condition_column("Totaal", "1=1"));
  } else if (const auto* period = std::get_if<ColumnSpec::Period>(&choice.value)) {
    columns = period_columns(period->granularity, from, to);
  } else if (const auto* comparison = std::get_if<ColumnSpec::Comparison>(&choice.value)) {
    columns.push_back(
        condition_column(fmt::format("{}", comparison->current_year), year_condition(comparison->current_year)));
    columns.push_back(
        condition_column(fmt::format("{}", comparison->previous_year), year_condition(comparison->previous_year)));
    if (comparison->include_variance) add_variance(columns, 0, "Δ", "%");
  } else if (const auto* pc = std::get_if<ColumnSpec::PeriodComparison>(&choice.value)) {
    for (const YearPeriod& period : periods_of_a_year(pc->granularity)) {
      const std::size_t first = columns.size();
      for (std::int32_t year : {pc->current_year, pc->previous_year}) {
        columns.push_back(condition_column(fmt::format("{}-{:04}", period.label, year),
                                           period_condition(pc->granularity, year, period.number)));
      }
      if (pc->include_variance) {
        add_variance(columns, first, fmt::format("Δ-{}", period.label), fmt::format("%-{}", period.label));
      }
    }
  }
  return columns;
}

std::size_t count_report_columns(const ColumnSpec& choice, std::string_view from, std::string_view to) {
  if (const auto* period = std::get_if<ColumnSpec::Period>(&choice.value)) {
    return period_steps(period->granularity, from, to).count();
  }
  // Every other choice has a fixed, small number of columns.
  return build_report_columns(choice, from, to).size();
}

Decimal saturating_difference(const Decimal& a, const Decimal& b) {
  if (auto difference = a.checked_sub(b)) return *difference;
  return signed_largest(a < b);
}

Decimal percentage_change(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) return largest_decimal();
  auto difference = a.checked_sub(b);
  if (!difference) return signed_largest(a < b);
  auto quotient = difference->checked_div(b.abs());
  std::optional<Decimal> percentage = quotient ? quotient->checked_mul(Decimal(100)) : std::nullopt;
  return percentage ? *percentage : signed_largest(difference->is_negative());
}

void fill_derived_cells(std::span<const ReportColumn> columns, std::vector<Decimal>& cells) {
  const std::size_t n = std::min(columns.size(), cells.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto* delta = std::get_if<ReportColumnKind::Delta>(&columns[i].kind.value)) {
      if (delta->current < n && delta->previous < n) {
        cells[i] = saturating_difference(cells[delta->current], cells[delta->previous]);
      }
    } else if (const auto* pct = std::get_if<ReportColumnKind::Pct>(&columns[i].kind.value)) {
      if (pct->current < n && pct->previous < n)
        cells[i] = percentage_change(cells[pct->current], cells[pct->previous]);
    }
  }
}

}  // namespace mendavor::custom_reports
