// What a custom report run answers: the columns (each with its Dutch label and how its cells are
// obtained), the rows with one exact cell per column, the totals and the insights. Plain values,
// built once per run and owned by the caller; the routes write them as JSON
// (api/routes/custom_reports/saved_report_records.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/decimal.h"

namespace mendavor::custom_reports {

// How the cells of one column are obtained.
struct ReportColumnKind {
  // The sum of the measure over the row's lines whose booking satisfies `condition`, an SQL
  // condition on the booking alias `t` built from integers only.
  struct Condition {
    std::string condition;
    friend bool operator==(const Condition&, const Condition&) = default;
  };
  // The cell at `current` minus the cell at `previous`.
  struct Delta {
    std::size_t current = 0;
    std::size_t previous = 0;
    friend bool operator==(const Delta&, const Delta&) = default;
  };
  // percentage_change of the cell at `current` against the cell at `previous`.
  struct Pct {
    std::size_t current = 0;
    std::size_t previous = 0;
    friend bool operator==(const Pct&, const Pct&) = default;
  };

  std::variant<Condition, Delta, Pct> value;
  friend bool operator==(const ReportColumnKind&, const ReportColumnKind&) = default;
};

// One column, in report order; its position is its index. The indexes of a Delta or Pct column
// point to two Condition columns before it.
struct ReportColumn {
  std::string label;
  ReportColumnKind kind;

  // The SQL condition of a Condition column; nullptr for a derived one.
  const std::string* condition() const {
    const auto* c = std::get_if<ReportColumnKind::Condition>(&kind.value);
    return c ? &c->condition : nullptr;
  }
  friend bool operator==(const ReportColumn&, const ReportColumn&) = default;
};

struct ReportRow {
  std::string code;
  std::string label;
  std::vector<Decimal> cells;  // one per report column
};

// One remark about a change against the previous year.
struct Insight {
  std::string row_code;
  std::string row_label;
  std::string period_label;  // "jaar", a month abbreviation or a quarter such as Q1
  Decimal current;
  Decimal previous;
  Decimal delta;               // current - previous
  std::optional<Decimal> pct;  // unrounded; nothing when `previous` is zero
  std::string sentence_nl;
  std::string direction;  // "increase" or "decrease"
};

struct ReportResult {
  std::vector<std::string> columns;  // the labels, in column order
  std::vector<ReportRow> rows;       // in their final order
  std::vector<Decimal> totals;       // one per column
  std::vector<Insight> insights;     // empty unless enabled and the columns compare years
};

}  // namespace mendavor::custom_reports
