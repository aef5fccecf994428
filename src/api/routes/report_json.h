// The JSON forms of the report records (src/reports): objects whose keys follow the records'
// fields in order, amounts as strings of their exact decimal text ("121.00", "0"), dates as
// "%Y-%m-%d". Only written; the reports take no body. The trial balance's lines are the ledger's
// AccountBalance (api/records/domain_records.h).
#pragma once

#include "json/codec_fwd.h"

namespace mendavor::reports {
struct TrialBalance;
struct BalanceSheetLine;
struct BalanceSheet;
struct ProfitLossLine;
struct ProfitLoss;
struct OpenItem;
struct OpenItems;
struct ComparisonLine;
struct ComparisonTotals;
struct YearComparison;
struct DashboardStats;
struct AnnualAccounts;
struct TrendSeries;
struct MonthlyTrend;
struct LiquidityTrend;
struct AgingBuckets;
struct AgingItem;
struct Aging;
struct MissingBookingRow;
struct MissingBookings;
struct ForecastWeek;
struct LiquidityForecast;
}  // namespace mendavor::reports

namespace mendavor::json {

MENDAVOR_JSON_RECORD(reports::TrialBalance);
MENDAVOR_JSON_RECORD(reports::BalanceSheetLine);
MENDAVOR_JSON_RECORD(reports::BalanceSheet);
// `category` is left out when the account has none.
MENDAVOR_JSON_RECORD(reports::ProfitLossLine);
MENDAVOR_JSON_RECORD(reports::ProfitLoss);
MENDAVOR_JSON_RECORD(reports::OpenItem);
MENDAVOR_JSON_RECORD(reports::ComparisonLine);
MENDAVOR_JSON_RECORD(reports::ComparisonTotals);
MENDAVOR_JSON_RECORD(reports::DashboardStats);
MENDAVOR_JSON_RECORD(reports::TrendSeries);
// `period_number` is left out on a dormant-journal row.
MENDAVOR_JSON_RECORD(reports::MissingBookingRow);
MENDAVOR_JSON_RECORD(reports::MissingBookings);
MENDAVOR_JSON_RECORD(reports::ForecastWeek);
MENDAVOR_JSON_RECORD(reports::LiquidityForecast);

// {"bucket_0_30","bucket_31_60","bucket_61_90","bucket_90_plus","total"}: the aging's `totals`.
template <>
struct Codec<reports::AgingBuckets> {
  static void write(Writer& writer, const reports::AgingBuckets& in);
};
// {"relation_id","relation_name","bucket_0_30",...,"total"}: the buckets inline.
template <>
struct Codec<reports::AgingItem> {
  static void write(Writer& writer, const reports::AgingItem& in);
};
// {"type","fiscal_year","date","items","totals"}.
template <>
struct Codec<reports::Aging> {
  static void write(Writer& writer, const reports::Aging& in);
};
// {"fiscal_year","labels":["jan".."dec"],"series":[{"name","values"}]}.
template <>
struct Codec<reports::MonthlyTrend> {
  static void write(Writer& writer, const reports::MonthlyTrend& in);
};
// {"fiscal_year","opening_balance","labels","series":[{"name":"Liquiditeit","values"}]}.
template <>
struct Codec<reports::LiquidityTrend> {
  static void write(Writer& writer, const reports::LiquidityTrend& in);
};

// {"type":"debtors"|"creditors","fiscal_year","items","total_open"}.
template <>
struct Codec<reports::OpenItems> {
  static void write(Writer& writer, const reports::OpenItems& in);
};
// {"type":"comparison","year1","year2","lines","totals"}.
template <>
struct Codec<reports::YearComparison> {
  static void write(Writer& writer, const reports::YearComparison& in);
};
// {"type":"annual_accounts","company_id","company_name","fiscal_year","generated_at",
//  "trial_balance","balance_sheet","profit_loss","debtors","creditors"}.
template <>
struct Codec<reports::AnnualAccounts> {
  static void write(Writer& writer, const reports::AnnualAccounts& in);
};

}  // namespace mendavor::json
