// ReportConfig: the whole definition of a custom report (rows, columns, measure, which booking
// lines count, the order of the rows and the insights), as sent in request bodies and stored as
// JSON text in `saved_reports.config_json`.
//
// Reading follows the record rules of json/record.h: keys in any order, unknown keys skipped, a
// repeated key refused ("duplicate field `sort`"), the first missing required field in declaration
// order refused ("missing field `rows`"), the array form of the field values in declaration order,
// and fields left out filled with the defaults below. Nothing is checked beyond the form here;
// validate_report_config (validate_report_config.h) checks the consistency.
//
// Writing (report_config_to_json) is the normalised stored form: compact, every field in
// declaration order, absent values as null, thresholds in their shortest round-trip form with
// ".0" after a whole number:
//   {"rows":{"type":"account"},"columns":{"type":"total"},"measure":"debit_minus_credit",
//    "filter":{"account_range":null,...,"dimension_filters":[]},"sort":{"by":"label",...},...}
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "custom_reports/report_shape.h"
#include "json/codec_fwd.h"
#include "json/error.h"

namespace mendavor::custom_reports {

// The order of the rows, and its direction.
enum class ReportSortBy { Label, Total, Code };
enum class ReportSortDirection { Asc, Desc };

// Accounts from `first` to `last`, both included, compared as text. JSON: an array of exactly two
// strings ("a tuple of size 2").
struct AccountRange {
  std::string first;
  std::string last;
  friend bool operator==(const AccountRange&, const AccountRange&) = default;
};

// Booking dates from `from` to `to`, both included; the texts are kept as sent.
struct DateRange {
  std::string from;
  std::string to;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

// Lines that carry, for the dimension, one of the values.
struct DimensionFilter {
  std::string dimension_id;
  std::vector<std::string> value_ids;
  friend bool operator==(const DimensionFilter&, const DimensionFilter&) = default;
};

// Which booking lines count; every condition present holds together. An empty id list restricts
// nothing, exactly like an absent one (but is stored as [] rather than null).
struct ReportFilter {
  std::optional<AccountRange> account_range;
  std::optional<std::vector<std::string>> account_ids;
  std::optional<std::vector<std::string>> journal_ids;
  std::optional<DateRange> date_range;
  std::optional<std::vector<std::string>> relation_ids;
  std::vector<DimensionFilter> dimension_filters;  // may be left out, never null
  friend bool operator==(const ReportFilter&, const ReportFilter&) = default;
};

struct SortSpec {
  ReportSortBy by = ReportSortBy::Label;
  ReportSortDirection direction = ReportSortDirection::Asc;
  friend bool operator==(const SortSpec&, const SortSpec&) = default;
};

// Whether and how notable changes are picked. The thresholds are floating point, not amounts.
struct InsightConfig {
  bool enabled = false;
  double percent_threshold = 20.0;
  double amount_threshold = 100.0;
  std::uint32_t top_n = 5;
  friend bool operator==(const InsightConfig&, const InsightConfig&) = default;
};

struct ReportConfig {
  RowSpec rows;
  ColumnSpec columns;
  ReportMeasure measure = ReportMeasure::DebitMinusCredit;
  ReportFilter filter;
  SortSpec sort;
  InsightConfig insights;
  friend bool operator==(const ReportConfig&, const ReportConfig&) = default;
};

// Reads one whole stored text: the value, then nothing but white space ("trailing characters"),
// nesting up to 127 levels ("recursion limit exceeded" at the 128th). Failure: the read error,
// whose text() gives the message with its path and " at line L column C".
std::expected<ReportConfig, json::Error> parse_report_config(std::string_view text);

// The compact stored form of `config` (see the top of this file). Never fails.
std::string report_config_to_json(const ReportConfig& config);

}  // namespace mendavor::custom_reports

namespace mendavor::json {

template <class E>
struct EnumNames;

template <>
struct EnumNames<custom_reports::ReportSortBy> {
  static constexpr std::array<std::string_view, 3> names{"label", "total", "code"};
};
template <>
struct EnumNames<custom_reports::ReportSortDirection> {
  static constexpr std::array<std::string_view, 2> names{"asc", "desc"};
};

template <>
struct Codec<custom_reports::AccountRange> {
  static bool read(Reader& reader, custom_reports::AccountRange& out);
  static void write(Writer& writer, const custom_reports::AccountRange& in);
};

// Writers write every field, absent ones as null.
MENDAVOR_JSON_RECORD(custom_reports::DateRange);
MENDAVOR_JSON_RECORD(custom_reports::DimensionFilter);
MENDAVOR_JSON_RECORD(custom_reports::ReportFilter);
MENDAVOR_JSON_RECORD(custom_reports::SortSpec);
MENDAVOR_JSON_RECORD(custom_reports::InsightConfig);
MENDAVOR_JSON_RECORD(custom_reports::ReportConfig);

}  // namespace mendavor::json
