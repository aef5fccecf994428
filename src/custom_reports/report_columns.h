// The columns of a custom report and their derived cells: from the definition's column choice and
// the report period, the ordered list of columns with their Dutch labels and SQL date conditions
// (or the rule that derives a cell from two others), the percentage rule, and the filling of the
// derived cells of a row or of the totals. Pure functions of their arguments, apart from the UTC
// clock (core/clock.h) for a period bound that is no date; thread-safe.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "custom_reports/report_result.h"
#include "custom_reports/report_shape.h"

namespace mendavor::custom_reports {

// The largest decimal, 79228162514264337593543950335 (2^96 - 1): the percentage against zero.
Decimal largest_decimal();

// "jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec" for 1..12;
// "??" for any other number.
std::string_view month_abbreviation(int month);
// The abbreviations of the months `first` to `last`, both included.
std::vector<std::string> collect_month_labels(int first, int last);

// The columns of `choice` over the period `from`..`to` (the texts the engine resolved):
//   Total: "Totaal", condition "1=1".
//   Period: one column per month ("jan-2024"), quarter ("Q1 2024") or year ("2024") from the one
//     of `from` to the one of `to`, each condition spanning the whole month, quarter or year; a
//     bound that is no "%Y-%m-%d" date is 1 January (from) or 31 December (to) of the current UTC
//     year; a start after the end gives no columns.
//   Comparison: the current year ("2024"), the previous year, and with variance "Δ" and "%".
//   PeriodComparison: per month, quarter or the whole year ("Jaar") of a calendar year, the
//     current and the previous year ("jan-2024", "jan-2023"), with variance followed by "Δ-jan"
//     and "%-jan".
// Conditions name the booking alias `t` and are made of integers only.
std::vector<ReportColumn> build_report_columns(const ColumnSpec& choice, std::string_view from, std::string_view to);

// How many columns build_report_columns(choice, from, to) gives, without building them: a period
// of centuries in months is refused by the caller before any text is made.
std::size_t count_report_columns(const ColumnSpec& choice, std::string_view from, std::string_view to);

// (a - b) / |b| * 100 in exact decimals, the quotient at the decimal type's full precision;
// largest_decimal() when b is zero. A result beyond the decimal range is the largest decimal with
// the sign of a - b.
Decimal percentage_change(const Decimal& a, const Decimal& b);

// a - b; beyond the decimal range the largest decimal with the sign of the difference.
Decimal saturating_difference(const Decimal& a, const Decimal& b);

// Fills the entries of the Delta and Pct columns of `cells` (one entry per column) from the
// entries they name; Condition entries are left as they are.
void fill_derived_cells(std::span<const ReportColumn> columns, std::vector<Decimal>& cells);

}  // namespace mendavor::custom_reports
