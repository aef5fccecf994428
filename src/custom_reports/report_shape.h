// The three choices that shape every custom report: what a row stands for (RowSpec), which columns
// there are (ColumnSpec) and which amount each cell sums (ReportMeasure), with the period of
// period-based columns (ReportGranularity). Plain values, copied with the definition that holds
// them (report_config.h).
//
// JSON: RowSpec and ColumnSpec are internally tagged by "type" (json/tagged_enum.h), read from an
// object with "type" anywhere among its keys or from the positional array form, and written with
// "type" first and every field of the variant ({"type":"account_group","level":2}). Keys that are
// no field of the variant are skipped. The measure and the granularity are plain snake_case names,
// also read from a one-key object with null as its value ({"line_count":null}).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/codec_fwd.h"

namespace mendavor::custom_reports {

// The amount summed into each cell, over the booking line's `amount`.
enum class ReportMeasure { DebitMinusCredit, CreditMinusDebit, DebitTotal, CreditTotal, LineCount };
// The period of the columns of a period-based report.
enum class ReportGranularity { Month, Quarter, Year };

// What one row of a custom report stands for.
struct RowSpec {
  // One row per ledger account booked on.
  struct Account {
    friend bool operator==(const Account&, const Account&) = default;
  };
  // One row per group of accounts sharing their first `level` characters.
  struct AccountGroup {
    std::uint8_t level = 0;  // 1 to 5 is checked by validate_report_config, not when reading
    friend bool operator==(const AccountGroup&, const AccountGroup&) = default;
  };
  // One row per value of an analysis dimension, plus one for lines without a value of it.
  struct Dimension {
    std::string dimension_id;  // must not be blank: checked by validate_report_config
    friend bool operator==(const Dimension&, const Dimension&) = default;
  };
  // One row per journal.
  struct Journal {
    friend bool operator==(const Journal&, const Journal&) = default;
  };

  // Alternatives in the order of their wire names.
  std::variant<Account, AccountGroup, Dimension, Journal> value;

  friend bool operator==(const RowSpec&, const RowSpec&) = default;
};

// Which columns a custom report has.
struct ColumnSpec {
  // One column over everything the report selects.
  struct Total {
    friend bool operator==(const Total&, const Total&) = default;
  };
  // One column per month, quarter or year of the report's dates.
  struct Period {
    ReportGranularity granularity = ReportGranularity::Month;
    friend bool operator==(const Period&, const Period&) = default;
  };
  // One column per calendar year, the current year first; with variance the difference and the
  // percentage follow.
  struct Comparison {
    std::int32_t current_year = 0;
    std::int32_t previous_year = 0;
    bool include_variance = false;  // absent: false
    friend bool operator==(const Comparison&, const Comparison&) = default;
  };
  // For each period of a year the current and the previous year side by side.
  struct PeriodComparison {
    ReportGranularity granularity = ReportGranularity::Month;
    std::int32_t current_year = 0;
    std::int32_t previous_year = 0;
    bool include_variance = false;  // absent: false
    friend bool operator==(const PeriodComparison&, const PeriodComparison&) = default;
  };

  // Alternatives in the order of their wire names.
  std::variant<Total, Period, Comparison, PeriodComparison> value;

  friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};

}  // namespace mendavor::custom_reports

namespace mendavor::json {

template <class E>
struct EnumNames;

template <>
struct EnumNames<custom_reports::ReportMeasure> {
  static constexpr std::array<std::string_view, 5> names{"debit_minus_credit", "credit_minus_debit", "debit_total",
                                                         "credit_total", "line_count"};
};
template <>
struct EnumNames<custom_reports::ReportGranularity> {
  static constexpr std::array<std::string_view, 3> names{"month", "quarter", "year"};
};

// The variants' own fields; a variant is read through its enum, never alone.
MENDAVOR_JSON_RECORD(custom_reports::RowSpec::Account);
MENDAVOR_JSON_RECORD(custom_reports::RowSpec::AccountGroup);
MENDAVOR_JSON_RECORD(custom_reports::RowSpec::Dimension);
MENDAVOR_JSON_RECORD(custom_reports::RowSpec::Journal);
MENDAVOR_JSON_RECORD(custom_reports::ColumnSpec::Total);
MENDAVOR_JSON_RECORD(custom_reports::ColumnSpec::Period);
MENDAVOR_JSON_RECORD(custom_reports::ColumnSpec::Comparison);
MENDAVOR_JSON_RECORD(custom_reports::ColumnSpec::PeriodComparison);

template <>
struct Codec<custom_reports::RowSpec> {
  static constexpr std::array<std::string_view, 4> kTypes{"account", "account_group", "dimension", "journal"};
  static bool read(Reader& reader, custom_reports::RowSpec& out);
  static void write(Writer& writer, const custom_reports::RowSpec& in);
};
template <>
struct Codec<custom_reports::ColumnSpec> {
  static constexpr std::array<std::string_view, 4> kTypes{"total", "period", "comparison", "period_comparison"};
  static bool read(Reader& reader, custom_reports::ColumnSpec& out);
  static void write(Writer& writer, const custom_reports::ColumnSpec& in);
};

// The wire name of the variant held ("account_group").
std::string_view type_name(const custom_reports::RowSpec& row);
std::string_view type_name(const custom_reports::ColumnSpec& column);

}  // namespace mendavor::json
