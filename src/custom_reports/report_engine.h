// The custom report engine: one report definition and one company in, the computed report out.
// The definition becomes one grouped statement over the company's posted booking lines of the
// report period, in which every column is a conditional exact-decimal sum
// (decimal_sum(...) FILTER (WHERE <date condition>), storage/decimal_sum.h), so a twelve-month
// report is one pass over the lines. Every value from the definition or the request reaches the
// statement as a bind parameter; the rest of the text is fixed or made of integers.
//
// Thread-safe: nothing is shared between runs; a run borrows one pooled connection for its one
// statement and writes nothing.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "custom_reports/report_config.h"
#include "custom_reports/report_result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::custom_reports {

// The bounds of the bookings that count, compared as text with `transactions.date`.
struct ReportPeriod {
  std::string from;
  std::string to;
  friend bool operator==(const ReportPeriod&, const ReportPeriod&) = default;
};

// The SQL pieces of a row choice.
struct RowGroupingSql {
  std::string join;                         // between the fixed FROM clause and WHERE; may be empty
  std::optional<std::string> dimension_id;  // bound to the one placeholder inside `join`
  std::string code_sql;
  std::string label_sql;
};

// The per-line amount of a measure: decimal_sum(amount, sign) adds `amount` times the sign.
struct MeasureSql {
  std::string_view amount;
  std::string_view sign;
};

// One statement and its binds, in placeholder order.
struct ReportStatement {
  std::string sql;
  std::vector<std::string> binds;
};

// The comparison years when the columns compare years ("2023-01-01" to "2024-12-31" whatever the
// filter says); else the filter's date range as sent, unparsed; else the current UTC year.
ReportPeriod resolve_report_period(const ReportConfig& config);

RowGroupingSql row_grouping_sql(const RowSpec& rows);

MeasureSql measure_sql(ReportMeasure measure);

// The statement of `config` for `company_id` over `period` with `columns` (build_report_columns).
// Bind order: the row dimension id (dimension rows only), the company, the period's from and to,
// the account range, the account ids, journal ids, relation ids, and per dimension filter its id
// and its value ids. Pure.
ReportStatement report_statement(const ReportConfig& config, std::string_view company_id, const ReportPeriod& period,
                                 const std::vector<ReportColumn>& columns);

// Validates `config` (validate_report_config), runs its statement for `company_id` and answers the
// rows (ordered by label or code in SQL, by total after reading), the totals and, when enabled,
// the insights. Failure: the validation's error key; "query: " and the database's text when the
// statement fails (logged); "query: too many columns in result set" for a period with more
// columns than one statement can hold. Thread-safe.
std::expected<ReportResult, std::string> build_report_sql(storage::Pool& pool, std::string_view company_id,
                                                          const ReportConfig& config);

}  // namespace mendavor::custom_reports
