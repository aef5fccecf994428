// The JSON forms of the report records (src/reports): objects whose keys follow the records'
// fields in order, amounts as strings of their exact decimal text ("121.00", "0"), dates as
// "%Y-%m-%d". Only written; the reports take no body. The `account_type` of an account without a
// ledger row is null.
#pragma once

#include "json/codec_fwd.h"
#include "reports/aging.h"
#include "reports/annual_accounts.h"
#include "reports/dashboard_stats.h"
#include "reports/liquidity_forecast.h"
#include "reports/liquidity_trend.h"
#include "reports/missing_bookings.h"
#include "reports/monthly_trend.h"
#include "reports/year_comparison.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(reports::TrialBalanceLine);
MENDAVOR_JSON_RECORD(reports::TrialBalance);
MENDAVOR_JSON_RECORD(reports::UnplacedLine);
MENDAVOR_JSON_RECORD(reports::BalanceSheetLine);
// {"side":"assets"|"liabilities","account_id","description","amount"}: the year's result.
MENDAVOR_JSON_RECORD(reports::ResultLine);
MENDAVOR_JSON_RECORD(reports::BalanceSheet);
// `category` is left out when the account has none.
MENDAVOR_JSON_RECORD(reports::ProfitLossLine);
MENDAVOR_JSON_RECORD(reports::ProfitLoss);
// {"currency","amount"}: a relation's lines in one foreign currency.
MENDAVOR_JSON_RECORD(reports::ForeignAmount);
// `foreign_amounts` is left out when the relation has no line in a foreign currency.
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
MENDAVOR_JSON_RECORD(reports::AgingBuckets);
// {"relation_id","relation_name","bucket_0_30",...,"total","foreign_amounts"}: the buckets inline;
// `foreign_amounts` as on an OpenItem.
MENDAVOR_JSON_RECORD(reports::AgingItem);
// {"type","fiscal_year","date","items","totals"}.
MENDAVOR_JSON_RECORD(reports::Aging);
// {"fiscal_year","labels":[the periods' months, "jan".."dec"],"series":[{"name","values"}]}.
MENDAVOR_JSON_RECORD(reports::MonthlyTrend);
// {"fiscal_year","opening_balance","labels","series":[{"name":"Liquiditeit","values"}]}.
MENDAVOR_JSON_RECORD(reports::LiquidityTrend);
// {"type":"debtors"|"creditors","fiscal_year","items","total_open"}.
MENDAVOR_JSON_RECORD(reports::OpenItems);
// {"type":"comparison","year1","year2","lines","totals"}.
MENDAVOR_JSON_RECORD(reports::YearComparison);
// {"type":"annual_accounts","company_id","company_name","fiscal_year","generated_at",
//  "trial_balance","balance_sheet","profit_loss","debtors","creditors"}.
MENDAVOR_JSON_RECORD(reports::AnnualAccounts);

}  // namespace mendavor::json
