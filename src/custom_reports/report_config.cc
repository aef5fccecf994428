#include "custom_reports/report_config.h"

#include <cmath>

#include "json/record.h"

namespace mendavor::json {

using custom_reports::AccountRange;
using custom_reports::DateRange;
using custom_reports::DimensionFilter;
using custom_reports::InsightConfig;
using custom_reports::ReportConfig;
using custom_reports::ReportFilter;
using custom_reports::SortSpec;

namespace {

constexpr std::string_view kPair = "a tuple of size 2";
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
constexpr Presence kDefaulted = Presence::Defaulted;

// A threshold as the shortest text that reads back as the same double, ".0" after a whole number
// and an exponent only for very large or small magnitudes (20.0, 12.5, 1e17). A read threshold is
// always finite; anything else would not be JSON and is written as null.
void write_threshold(Writer& w, double value) {
  if (std::isfinite(value)) {
    w.raw_number(format_double_short(value));
  } else {
    w.null();
  }
}

}  // namespace

bool Codec<AccountRange>::read(Reader& r, AccountRange& out) {
  int c = r.peek_ws();
  if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
  if (c != '[') return r.invalid_type_here(kPair);
  if (!r.enter()) return false;
  r.eat();
  std::string* const slots[] = {&out.first, &out.last};
  bool ok = true;
  bool first = true;
  for (std::size_t i = 0; i < 2; ++i) {
    bool has = false;
    if (!r.next_element(first, has)) {
      ok = false;
      break;
    }
    if (!has) {
      ok = r.data_error("invalid length " + std::to_string(i) + ", expected " + std::string(kPair));
      break;
    }
    if (!Codec<std::string>::read(r, *slots[i])) {
      r.add_path_index(i);
      ok = false;
      break;
    }
  }
  r.leave();
  if (!r.end_array()) ok = false;
  if (!ok) r.fix_position();
  return ok;
}

void Codec<AccountRange>::write(Writer& w, const AccountRange& in) {
  w.begin_array();
  w.string(in.first);
  w.string(in.last);
  w.end_array();
}

constexpr FieldDef<DateRange> kDateRangeFields[] = {
    field<&DateRange::from>("from"),
    field<&DateRange::to>("to"),
};
MENDAVOR_JSON_FIELDS(DateRange, kDateRangeFields)

constexpr FieldDef<DimensionFilter> kDimensionFilterFields[] = {
    field<&DimensionFilter::dimension_id>("dimension_id"),
    field<&DimensionFilter::value_ids>("value_ids"),
};
MENDAVOR_JSON_FIELDS(DimensionFilter, kDimensionFilterFields)

constexpr FieldDef<ReportFilter> kReportFilterFields[] = {
    field<&ReportFilter::account_range>("account_range", kOptionalDefaulted),
    field<&ReportFilter::account_ids>("account_ids", kOptionalDefaulted),
    field<&ReportFilter::journal_ids>("journal_ids", kOptionalDefaulted),
    field<&ReportFilter::date_range>("date_range", kOptionalDefaulted),
    field<&ReportFilter::relation_ids>("relation_ids", kOptionalDefaulted),
    field<&ReportFilter::dimension_filters>("dimension_filters", kDefaulted),
};
MENDAVOR_JSON_FIELDS(ReportFilter, kReportFilterFields)

constexpr FieldDef<SortSpec> kSortSpecFields[] = {
    field<&SortSpec::by>("by", kDefaulted),
    field<&SortSpec::direction>("direction", kDefaulted),
};
MENDAVOR_JSON_FIELDS(SortSpec, kSortSpecFields)

namespace {

// A threshold field: any JSON number, its default when left out, written by write_threshold.
template <double InsightConfig::*Member>
constexpr FieldDef<InsightConfig> threshold(std::string_view name, void (*reset)(InsightConfig&)) {
  FieldDef<InsightConfig> f = defaulting_to(field<Member>(name, kDefaulted), reset);
  f.write = [](Writer& w, const InsightConfig& c) { write_threshold(w, c.*Member); };
  return f;
}

}  // namespace

constexpr FieldDef<InsightConfig> kInsightConfigFields[] = {
    field<&InsightConfig::enabled>("enabled", kDefaulted),
    threshold<&InsightConfig::percent_threshold>(
        "percent_threshold", [](InsightConfig& c) { c.percent_threshold = InsightConfig{}.percent_threshold; }),
    threshold<&InsightConfig::amount_threshold>(
        "amount_threshold", [](InsightConfig& c) { c.amount_threshold = InsightConfig{}.amount_threshold; }),
    defaulting_to(field<&InsightConfig::top_n>("top_n", kDefaulted),
                  [](InsightConfig& c) { c.top_n = InsightConfig{}.top_n; }),
};
MENDAVOR_JSON_FIELDS(InsightConfig, kInsightConfigFields)

constexpr FieldDef<ReportConfig> kReportConfigFields[] = {
    field<&ReportConfig::rows>("rows"),
    field<&ReportConfig::columns>("columns"),
    field<&ReportConfig::measure>("measure", kDefaulted),
    field<&ReportConfig::filter>("filter", kDefaulted),
    field<&ReportConfig::sort>("sort", kDefaulted),
    field<&ReportConfig::insights>("insights", kDefaulted),
};
MENDAVOR_JSON_FIELDS(ReportConfig, kReportConfigFields)

}  // namespace mendavor::json

namespace mendavor::custom_reports {

std::expected<ReportConfig, json::Error> parse_report_config(std::string_view text) {
  ReportConfig config;
  json::Error error;
  if (!json::read_whole(text, config, error)) return std::unexpected(std::move(error));
  return config;
}

std::string report_config_to_json(const ReportConfig& config) {
  return json::write_to_string(config);
}

}  // namespace mendavor::custom_reports
