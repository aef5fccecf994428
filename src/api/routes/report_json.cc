// The field tables and writers of the report records.
#include "api/routes/report_json.h"

#include "api/records/domain_records.h"
#include "json/record.h"
#include "reports/aging.h"
#include "reports/annual_accounts.h"
#include "reports/dashboard_stats.h"
#include "reports/liquidity_forecast.h"
#include "reports/liquidity_trend.h"
#include "reports/missing_bookings.h"
#include "reports/monthly_trend.h"
#include "reports/year_comparison.h"

namespace mendavor::json {

using namespace reports;  // NOLINT(google-build-using-namespace): the records written here

constexpr FieldDef<TrialBalance> kTrialBalanceFields[] = {
    field<&TrialBalance::company_id>("company_id"),
    field<&TrialBalance::date>("date"),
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

constexpr FieldDef<BalanceSheet> kBalanceSheetFields[] = {
    field<&BalanceSheet::company_id>("company_id"),
    field<&BalanceSheet::date>("date"),
    field<&BalanceSheet::assets>("assets"),
    field<&BalanceSheet::liabilities>("liabilities"),
    field<&BalanceSheet::total_assets>("total_assets"),
    field<&BalanceSheet::total_liabilities>("total_liabilities"),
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
    field<&ProfitLoss::from_date>("from_date"),
    field<&ProfitLoss::to_date>("to_date"),
    field<&ProfitLoss::revenue>("revenue"),
    field<&ProfitLoss::expenses>("expenses"),
    field<&ProfitLoss::total_revenue>("total_revenue"),
    field<&ProfitLoss::total_expenses>("total_expenses"),
    field<&ProfitLoss::net_result>("net_result"),
};
MENDAVOR_JSON_FIELDS(ProfitLoss, kProfitLossFields)

constexpr FieldDef<OpenItem> kOpenItemFields[] = {
    field<&OpenItem::relation_id>("relation_id"),
    field<&OpenItem::relation_name>("relation_name", Presence::Optional),
    field<&OpenItem::debit>("debit"),
    field<&OpenItem::credit>("credit"),
    field<&OpenItem::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(OpenItem, kOpenItemFields)

constexpr FieldDef<ComparisonLine> kComparisonLineFields[] = {
    field<&ComparisonLine::account_id>("account_id"),
    field<&ComparisonLine::description>("description"),
    field<&ComparisonLine::account_type>("account_type"),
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

namespace {

void write_labels(Writer& w) {
  w.key("labels");
  w.begin_array();
  for (std::string_view label : kMonthLabels) w.string(label);
  w.end_array();
}

void write_bucket_fields(Writer& w, const AgingBuckets& in) {
  const std::pair<std::string_view, const Decimal*> fields[] = {
      {"bucket_0_30", &in.bucket_0_30},
      {"bucket_31_60", &in.bucket_31_60},
      {"bucket_61_90", &in.bucket_61_90},
      {"bucket_90_plus", &in.bucket_90_plus},
      {"total", &in.total},
  };
  for (const auto& [name, amount] : fields) {
    w.key(name);
    Codec<Decimal>::write(w, *amount);
  }
}

}  // namespace

void Codec<MonthlyTrend>::write(Writer& w, const MonthlyTrend& in) {
  w.begin_object();
  w.key("fiscal_year");
  w.integer(in.fiscal_year);
  write_labels(w);
  w.key("series");
  Codec<std::vector<TrendSeries>>::write(w, in.series);
  w.end_object();
}

void Codec<LiquidityTrend>::write(Writer& w, const LiquidityTrend& in) {
  w.begin_object();
  w.key("fiscal_year");
  w.integer(in.fiscal_year);
  w.key("opening_balance");
  Codec<Decimal>::write(w, in.opening_balance);
  write_labels(w);
  w.key("series");
  Codec<std::vector<TrendSeries>>::write(w, {TrendSeries{"Liquiditeit", in.balances}});
  w.end_object();
}

void Codec<AgingBuckets>::write(Writer& w, const AgingBuckets& in) {
  w.begin_object();
  write_bucket_fields(w, in);
  w.end_object();
}

void Codec<AgingItem>::write(Writer& w, const AgingItem& in) {
  w.begin_object();
  w.key("relation_id");
  w.string(in.relation_id);
  w.key("relation_name");
  Codec<std::optional<std::string>>::write(w, in.relation_name);
  write_bucket_fields(w, in.buckets);
  w.end_object();
}

void Codec<Aging>::write(Writer& w, const Aging& in) {
  w.begin_object();
  w.key("type");
  w.string(in.type);
  w.key("fiscal_year");
  w.integer(in.fiscal_year);
  w.key("date");
  Codec<Date>::write(w, in.date);
  w.key("items");
  w.begin_array();
  for (const AgingItem& item : in.items) Codec<AgingItem>::write(w, item);
  w.end_array();
  w.key("totals");
  Codec<AgingBuckets>::write(w, in.totals);
  w.end_object();
}

void Codec<OpenItems>::write(Writer& w, const OpenItems& in) {
  w.begin_object();
  w.key("type");
  w.string(kind_name(in.kind));
  w.key("fiscal_year");
  w.integer(in.fiscal_year);
  w.key("items");
  Codec<std::vector<OpenItem>>::write(w, in.items);
  w.key("total_open");
  Codec<Decimal>::write(w, in.total_open);
  w.end_object();
}

void Codec<YearComparison>::write(Writer& w, const YearComparison& in) {
  w.begin_object();
  w.key("type");
  w.string("comparison");
  w.key("year1");
  w.integer(in.year1);
  w.key("year2");
  w.integer(in.year2);
  w.key("lines");
  Codec<std::vector<ComparisonLine>>::write(w, in.lines);
  w.key("totals");
  Codec<ComparisonTotals>::write(w, in.totals);
  w.end_object();
}

void Codec<AnnualAccounts>::write(Writer& w, const AnnualAccounts& in) {
  w.begin_object();
  w.key("type");
  w.string("annual_accounts");
  w.key("company_id");
  w.string(in.company_id);
  w.key("company_name");
  w.string(in.company_name);
  w.key("fiscal_year");
  w.integer(in.fiscal_year);
  w.key("generated_at");
  w.string(in.generated_at);
  w.key("trial_balance");
  Codec<TrialBalance>::write(w, in.trial_balance);
  w.key("balance_sheet");
  Codec<BalanceSheet>::write(w, in.balance_sheet);
  w.key("profit_loss");
  Codec<ProfitLoss>::write(w, in.profit_loss);
  w.key("debtors");
  Codec<OpenItems>::write(w, in.debtors);
  w.key("creditors");
  Codec<OpenItems>::write(w, in.creditors);
  w.end_object();
}

}  // namespace mendavor::json
