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
