// The field tables and writers of the report records.
#include "api/routes/report_json.h"

#include "api/records/domain_records.h"
#include "json/record.h"
#include "reports/annual_accounts.h"
#include "reports/dashboard_stats.h"
#include "reports/year_comparison.h"

namespace mendavor::json {

using namespace reports;  // NOLINT(google-build-using-namespace): the records written here

const RecordDesc<TrialBalance>& Codec<TrialBalance>::desc() {
  static constexpr FieldDef<TrialBalance> kFields[] = {
      field<&TrialBalance::company_id>("company_id"),
      field<&TrialBalance::date>("date"),
      field<&TrialBalance::lines>("lines"),
      field<&TrialBalance::total_debit>("total_debit"),
      field<&TrialBalance::total_credit>("total_credit"),
  };
  static constexpr RecordDesc<TrialBalance> kDesc{"TrialBalance", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TrialBalance)

const RecordDesc<BalanceSheetLine>& Codec<BalanceSheetLine>::desc() {
  static constexpr FieldDef<BalanceSheetLine> kFields[] = {
      field<&BalanceSheetLine::account_id>("account_id"),
      field<&BalanceSheetLine::description>("description"),
      field<&BalanceSheetLine::amount>("amount"),
  };
  static constexpr RecordDesc<BalanceSheetLine> kDesc{"BalanceSheetLine", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BalanceSheetLine)

const RecordDesc<BalanceSheet>& Codec<BalanceSheet>::desc() {
  static constexpr FieldDef<BalanceSheet> kFields[] = {
      field<&BalanceSheet::company_id>("company_id"),
      field<&BalanceSheet::date>("date"),
      field<&BalanceSheet::assets>("assets"),
      field<&BalanceSheet::liabilities>("liabilities"),
      field<&BalanceSheet::total_assets>("total_assets"),
      field<&BalanceSheet::total_liabilities>("total_liabilities"),
  };
  static constexpr RecordDesc<BalanceSheet> kDesc{"BalanceSheet", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BalanceSheet)

const RecordDesc<ProfitLossLine>& Codec<ProfitLossLine>::desc() {
  static constexpr FieldDef<ProfitLossLine> kFields[] = {
      field<&ProfitLossLine::account_id>("account_id"),
      field<&ProfitLossLine::description>("description"),
      field<&ProfitLossLine::amount>("amount"),
      field<&ProfitLossLine::category>("category", Presence::Optional, Omit::WhenEmpty),
  };
  static constexpr RecordDesc<ProfitLossLine> kDesc{"ProfitLossLine", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ProfitLossLine)

const RecordDesc<ProfitLoss>& Codec<ProfitLoss>::desc() {
  static constexpr FieldDef<ProfitLoss> kFields[] = {
      field<&ProfitLoss::company_id>("company_id"),
      field<&ProfitLoss::from_date>("from_date"),
      field<&ProfitLoss::to_date>("to_date"),
      field<&ProfitLoss::revenue>("revenue"),
      field<&ProfitLoss::expenses>("expenses"),
      field<&ProfitLoss::total_revenue>("total_revenue"),
      field<&ProfitLoss::total_expenses>("total_expenses"),
      field<&ProfitLoss::net_result>("net_result"),
  };
  static constexpr RecordDesc<ProfitLoss> kDesc{"ProfitLoss", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ProfitLoss)

const RecordDesc<OpenItem>& Codec<OpenItem>::desc() {
  static constexpr FieldDef<OpenItem> kFields[] = {
      field<&OpenItem::relation_id>("relation_id"),
      field<&OpenItem::relation_name>("relation_name", Presence::Optional),
      field<&OpenItem::debit>("debit"),
      field<&OpenItem::credit>("credit"),
      field<&OpenItem::balance>("balance"),
  };
  static constexpr RecordDesc<OpenItem> kDesc{"OpenItem", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(OpenItem)

const RecordDesc<ComparisonLine>& Codec<ComparisonLine>::desc() {
  static constexpr FieldDef<ComparisonLine> kFields[] = {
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
  static constexpr RecordDesc<ComparisonLine> kDesc{"ComparisonLine", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ComparisonLine)

const RecordDesc<ComparisonTotals>& Codec<ComparisonTotals>::desc() {
  static constexpr FieldDef<ComparisonTotals> kFields[] = {
      field<&ComparisonTotals::year1_debit>("year1_debit"),
      field<&ComparisonTotals::year1_credit>("year1_credit"),
      field<&ComparisonTotals::year2_debit>("year2_debit"),
      field<&ComparisonTotals::year2_credit>("year2_credit"),
  };
  static constexpr RecordDesc<ComparisonTotals> kDesc{"ComparisonTotals", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ComparisonTotals)

const RecordDesc<DashboardStats>& Codec<DashboardStats>::desc() {
  static constexpr FieldDef<DashboardStats> kFields[] = {
      field<&DashboardStats::fiscal_year>("fiscal_year"),
      field<&DashboardStats::revenue>("revenue"),
      field<&DashboardStats::expenses>("expenses"),
      field<&DashboardStats::profit>("profit"),
      field<&DashboardStats::unbooked_transactions>("unbooked_transactions"),
  };
  static constexpr RecordDesc<DashboardStats> kDesc{"DashboardStats", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(DashboardStats)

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
