// The field tables and writers of the report records.
#include "api/routes/report_json.h"

#include "json/record.h"
#include "json/written_member.h"
#include "records/domain_records.h"

namespace mendavor::json {

using namespace reports;  // NOLINT(google-build-using-namespace): the records written here

constexpr FieldDef<TrialBalanceLine> kTrialBalanceLineFields[] = {
    field<&TrialBalanceLine::account_id>("account_id"),
    field<&TrialBalanceLine::description>("description"),
    field<&TrialBalanceLine::account_type>("account_type", Presence::Optional),
    field<&TrialBalanceLine::debit>("debit"),
    field<&TrialBalanceLine::credit>("credit"),
    field<&TrialBalanceLine::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(TrialBalanceLine, kTrialBalanceLineFields)

constexpr FieldDef<UnplacedLine> kUnplacedLineFields[] = {
    field<&UnplacedLine::account_id>("account_id"), field<&UnplacedLine::description>("description"),
    field<&UnplacedLine::debit>("debit"),           field<&UnplacedLine::credit>("credit"),
    field<&UnplacedLine::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(UnplacedLine, kUnplacedLineFields)

constexpr FieldDef<TrialBalance> kTrialBalanceFields[] = {
    field<&TrialBalance::company_id>("company_id"),
    field<&TrialBalance::date>("date"),
    field<&TrialBalance::fiscal_year>("fiscal_year"),
    field<&TrialBalance::from>("from"),
    field<&TrialBalance::to>("to"),
    field<&TrialBalance::lines>("lines"),
    field<&TrialBalance::total_debit>("total_debit"),
    field<&TrialBalance::total_credit>("total_credit"),
};
MENDAVOR_JSON_FIELDS(TrialBalance, kTrialBalanceFields)

constexpr FieldDef<BalanceSheetLine> kBalanceSheetLineFields[] = {
    field<&BalanceSheetLine::account_id>("account_id"),
    field<&BalanceSheetLine::description>("description"),
    field<&BalanceSheetLine::amount>("amount"),
};
MENDAVOR_JSON_FIELDS(BalanceSheetLine, kBalanceSheetLineFields)

template <>
struct EnumNames<BalanceSheetSide> {
  static constexpr std::array<std::string_view, 2> names = {"assets", "liabilities"};
};

constexpr FieldDef<ResultLine> kResultLineFields[] = {
    field<&ResultLine::side>("side"),
    field<&ResultLine::account_id>("account_id"),
    field<&ResultLine::description>("description"),
    field<&ResultLine::amount>("amount"),
};
MENDAVOR_JSON_FIELDS(ResultLine, kResultLineFields)

constexpr FieldDef<BalanceSheet> kBalanceSheetFields[] = {
    field<&BalanceSheet::company_id>("company_id"),
    field<&BalanceSheet::date>("date"),
    field<&BalanceSheet::fiscal_year>("fiscal_year"),
    field<&BalanceSheet::from>("from"),
    field<&BalanceSheet::to>("to"),
    field<&BalanceSheet::assets>("assets"),
    field<&BalanceSheet::liabilities>("liabilities"),
    field<&BalanceSheet::total_assets>("total_assets"),
    field<&BalanceSheet::total_liabilities>("total_liabilities"),
    field<&BalanceSheet::result_line>("result_line", Presence::Optional),
    field<&BalanceSheet::total_assets_with_result>("total_assets_with_result"),
    field<&BalanceSheet::total_liabilities_with_result>("total_liabilities_with_result"),
    field<&BalanceSheet::unplaced>("unplaced"),
    field<&BalanceSheet::total_unplaced>("total_unplaced"),
};
MENDAVOR_JSON_FIELDS(BalanceSheet, kBalanceSheetFields)

constexpr FieldDef<ProfitLossLine> kProfitLossLineFields[] = {
    field<&ProfitLossLine::account_id>("account_id"),
    field<&ProfitLossLine::description>("description"),
    field<&ProfitLossLine::amount>("amount"),
    field<&ProfitLossLine::category>("category", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(ProfitLossLine, kProfitLossLineFields)

constexpr FieldDef<ProfitLoss> kProfitLossFields[] = {
    field<&ProfitLoss::company_id>("company_id"),
    field<&ProfitLoss::fiscal_year>("fiscal_year"),
    field<&ProfitLoss::from_date>("from_date"),
    field<&ProfitLoss::to_date>("to_date"),
    field<&ProfitLoss::revenue>("revenue"),
    field<&ProfitLoss::expenses>("expenses"),
    field<&ProfitLoss::total_revenue>("total_revenue"),
    field<&ProfitLoss::total_expenses>("total_expenses"),
    field<&ProfitLoss::net_result>("net_result"),
    field<&ProfitLoss::unplaced>("unplaced"),
    field<&ProfitLoss::total_unplaced>("total_unplaced"),
};
MENDAVOR_JSON_FIELDS(ProfitLoss, kProfitLossFields)

constexpr FieldDef<ForeignAmount> kForeignAmountFields[] = {
    field<&ForeignAmount::currency>("currency"),
    field<&ForeignAmount::amount>("amount"),
};
MENDAVOR_JSON_FIELDS(ForeignAmount, kForeignAmountFields)

constexpr FieldDef<OpenItem> kOpenItemFields[] = {
    field<&OpenItem::relation_id>("relation_id"),
    field<&OpenItem::relation_name>("relation_name", Presence::Optional),
    field<&OpenItem::debit>("debit"),
    field<&OpenItem::credit>("credit"),
    field<&OpenItem::balance>("balance"),
    field<&OpenItem::foreign_amounts>("foreign_amounts", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(OpenItem, kOpenItemFields)

constexpr FieldDef<ComparisonLine> kComparisonLineFields[] = {
    field<&ComparisonLine::account_id>("account_id"),
    field<&ComparisonLine::description>("description"),
    field<&ComparisonLine::account_type>("account_type", Presence::Optional),
    field<&ComparisonLine::year1_debit>("year1_debit"),
    field<&ComparisonLine::year1_credit>("year1_credit"),
    field<&ComparisonLine::year1_balance>("year1_balance"),
    field<&ComparisonLine::year2_debit>("year2_debit"),
    field<&ComparisonLine::year2_credit>("year2_credit"),
    field<&ComparisonLine::year2_balance>("year2_balance"),
    field<&ComparisonLine::difference>("difference"),
    field<&ComparisonLine::percentage_change>("percentage_change"),
};
MENDAVOR_JSON_FIELDS(ComparisonLine, kComparisonLineFields)

constexpr FieldDef<ComparisonTotals> kComparisonTotalsFields[] = {
    field<&ComparisonTotals::year1_debit>("year1_debit"),
    field<&ComparisonTotals::year1_credit>("year1_credit"),
    field<&ComparisonTotals::year2_debit>("year2_debit"),
    field<&ComparisonTotals::year2_credit>("year2_credit"),
};
MENDAVOR_JSON_FIELDS(ComparisonTotals, kComparisonTotalsFields)

constexpr FieldDef<DashboardStats> kDashboardStatsFields[] = {
    field<&DashboardStats::fiscal_year>("fiscal_year"),
    field<&DashboardStats::revenue>("revenue"),
    field<&DashboardStats::expenses>("expenses"),
    field<&DashboardStats::profit>("profit"),
    field<&DashboardStats::unbooked_transactions>("unbooked_transactions"),
};
MENDAVOR_JSON_FIELDS(DashboardStats, kDashboardStatsFields)

constexpr FieldDef<TrendSeries> kTrendSeriesFields[] = {
    field<&TrendSeries::name>("name"),
    field<&TrendSeries::values>("values"),
};
MENDAVOR_JSON_FIELDS(TrendSeries, kTrendSeriesFields)

constexpr FieldDef<MissingBookingRow> kMissingBookingRowFields[] = {
    field<&MissingBookingRow::type>("type"),
    field<&MissingBookingRow::journal_id>("journal_id"),
    field<&MissingBookingRow::journal_description>("journal_description"),
    field<&MissingBookingRow::journal_type>("journal_type"),
    field<&MissingBookingRow::period_number>("period_number", Presence::Optional, Omit::WhenEmpty),
    field<&MissingBookingRow::year>("year"),
};
MENDAVOR_JSON_FIELDS(MissingBookingRow, kMissingBookingRowFields)

constexpr FieldDef<MissingBookings> kMissingBookingsFields[] = {
    field<&MissingBookings::year>("year"),
    field<&MissingBookings::count>("count"),
    field<&MissingBookings::items>("items"),
};
MENDAVOR_JSON_FIELDS(MissingBookings, kMissingBookingsFields)

constexpr FieldDef<ForecastWeek> kForecastWeekFields[] = {
    field<&ForecastWeek::week>("week"),     field<&ForecastWeek::week_ending>("week_ending"),
    field<&ForecastWeek::inflow>("inflow"), field<&ForecastWeek::outflow>("outflow"),
    field<&ForecastWeek::net>("net"),       field<&ForecastWeek::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(ForecastWeek, kForecastWeekFields)

constexpr FieldDef<LiquidityForecast> kLiquidityForecastFields[] = {
    field<&LiquidityForecast::starting_balance>("starting_balance"),
    field<&LiquidityForecast::as_of>("as_of"),
    field<&LiquidityForecast::weeks>("weeks"),
    field<&LiquidityForecast::payment_days>("payment_days"),
    field<&LiquidityForecast::items>("items"),
};
MENDAVOR_JSON_FIELDS(LiquidityForecast, kLiquidityForecastFields)

template <>
struct EnumNames<OpenItemsKind> {
  static constexpr std::array<std::string_view, 2> names = {"debtors", "creditors"};
};

namespace {

// The month labels of the trend reports' periods, in period order.
template <class T>
constexpr FieldDef<T> month_labels() {
  return written_member<T>("labels", [](Writer& w, const T& in) {
    w.begin_array();
    for (std::string_view label : in.labels) w.string(label);
    w.end_array();
  });
}

// The liquidity trend as one series named "Liquiditeit".
constexpr FieldDef<LiquidityTrend> liquidity_series() {
  return written_member<LiquidityTrend>("series", [](Writer& w, const LiquidityTrend& in) {
    Codec<std::vector<TrendSeries>>::write(w, {TrendSeries{"Liquiditeit", in.balances}});
  });
}

template <auto Member>
constexpr FieldDef<AgingItem> bucket(std::string_view name) {
  return field_in<&AgingItem::buckets, Member>(name);
}

constexpr char kComparison[] = "comparison";
constexpr char kAnnualAccounts[] = "annual_accounts";

}  // namespace

constexpr FieldDef<MonthlyTrend> kMonthlyTrendFields[] = {
    field<&MonthlyTrend::fiscal_year>("fiscal_year"),
    month_labels<MonthlyTrend>(),
    field<&MonthlyTrend::series>("series"),
};
MENDAVOR_JSON_FIELDS(MonthlyTrend, kMonthlyTrendFields)

constexpr FieldDef<LiquidityTrend> kLiquidityTrendFields[] = {
    field<&LiquidityTrend::fiscal_year>("fiscal_year"),
    field<&LiquidityTrend::opening_balance>("opening_balance"),
    month_labels<LiquidityTrend>(),
    liquidity_series(),
};
MENDAVOR_JSON_FIELDS(LiquidityTrend, kLiquidityTrendFields)

constexpr FieldDef<AgingBuckets> kAgingBucketsFields[] = {
    field<&AgingBuckets::bucket_0_30>("bucket_0_30"),
    field<&AgingBuckets::bucket_31_60>("bucket_31_60"),
    field<&AgingBuckets::bucket_61_90>("bucket_61_90"),
    field<&AgingBuckets::bucket_90_plus>("bucket_90_plus"),
    field<&AgingBuckets::total>("total"),
};
MENDAVOR_JSON_FIELDS(AgingBuckets, kAgingBucketsFields)

constexpr FieldDef<AgingItem> kAgingItemFields[] = {
    field<&AgingItem::relation_id>("relation_id"),
    field<&AgingItem::relation_name>("relation_name", Presence::Optional),
    bucket<&AgingBuckets::bucket_0_30>("bucket_0_30"),
    bucket<&AgingBuckets::bucket_31_60>("bucket_31_60"),
    bucket<&AgingBuckets::bucket_61_90>("bucket_61_90"),
    bucket<&AgingBuckets::bucket_90_plus>("bucket_90_plus"),
    bucket<&AgingBuckets::total>("total"),
    field<&AgingItem::foreign_amounts>("foreign_amounts", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(AgingItem, kAgingItemFields)

constexpr FieldDef<Aging> kAgingFields[] = {
    field<&Aging::type>("type"),   field<&Aging::fiscal_year>("fiscal_year"), field<&Aging::date>("date"),
    field<&Aging::items>("items"), field<&Aging::totals>("totals"),
};
MENDAVOR_JSON_FIELDS(Aging, kAgingFields)

constexpr FieldDef<OpenItems> kOpenItemsFields[] = {
    field<&OpenItems::kind>("type"),
    field<&OpenItems::fiscal_year>("fiscal_year"),
    field<&OpenItems::items>("items"),
    field<&OpenItems::total_open>("total_open"),
};
MENDAVOR_JSON_FIELDS(OpenItems, kOpenItemsFields)

constexpr FieldDef<YearComparison> kYearComparisonFields[] = {
    fixed_member<YearComparison, kComparison>("type"),
    field<&YearComparison::year1>("year1"),
    field<&YearComparison::year2>("year2"),
    field<&YearComparison::lines>("lines"),
    field<&YearComparison::totals>("totals"),
};
MENDAVOR_JSON_FIELDS(YearComparison, kYearComparisonFields)

constexpr FieldDef<AnnualAccounts> kAnnualAccountsFields[] = {
    fixed_member<AnnualAccounts, kAnnualAccounts>("type"),
    field<&AnnualAccounts::company_id>("company_id"),
    field<&AnnualAccounts::company_name>("company_name"),
    field<&AnnualAccounts::fiscal_year>("fiscal_year"),
    field<&AnnualAccounts::generated_at>("generated_at"),
    field<&AnnualAccounts::trial_balance>("trial_balance"),
    field<&AnnualAccounts::balance_sheet>("balance_sheet"),
    field<&AnnualAccounts::profit_loss>("profit_loss"),
    field<&AnnualAccounts::debtors>("debtors"),
    field<&AnnualAccounts::creditors>("creditors"),
};
MENDAVOR_JSON_FIELDS(AnnualAccounts, kAnnualAccountsFields)

}  // namespace mendavor::json
