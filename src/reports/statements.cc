// The placement rules of the trial balance, balance sheet and profit and loss.
#include "reports/statements.h"

#include "core/amounts.h"
#include "core/clock.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"

namespace mendavor::reports {
namespace {

Date label_or_today(const std::optional<std::string>& text) {
  return label_date(text).value_or(clock::today_local());
}

// The label `text` names, else the default day of the fiscal year.
Result<Date> label_or_default(const std::optional<std::string>& text, std::int32_t year, std::uint32_t month,
                              std::uint32_t day) {
  if (auto date = label_date(text)) return *date;
  return date_from_ymd(year, month, day);
}

}  // namespace

Result<TrialBalance> trial_balance_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals) {
  TrialBalance report{request.company_id, label_or_today(request.date), {}, {}, {}};
  for (const LedgerAccount& account : accounts) {
    const AccountFigures& f = totals.of(account.id);
    if (f.debit.is_zero() && f.credit.is_zero()) continue;
    report.lines.push_back({account.id, account.description, account.account_type, f.debit, f.credit, f.balance});
    TRY(add_exactly(report.total_debit, f.debit));
    TRY(add_exactly(report.total_credit, f.credit));
  }
  return report;
}

Result<BalanceSheet> balance_sheet_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals) {
  BalanceSheet report{request.company_id, label_or_today(request.date), {}, {}, {}, {}};
  for (const LedgerAccount& account : accounts) {
    if (account.account_type != AccountType::Balance) continue;
    const Decimal& balance = totals.of(account.id).balance;
    if (balance.is_zero()) continue;
    const bool asset = balance.is_positive();
    (asset ? report.assets : report.liabilities).push_back({account.id, account.description, balance.abs()});
    TRY(add_exactly(asset ? report.total_assets : report.total_liabilities, balance.abs()));
  }
  return report;
}

Result<ProfitLoss> profit_loss_figures(std::span<const LedgerAccount> accounts, const YearTotals& totals) {
  ProfitLoss report;
  for (const LedgerAccount& account : accounts) {
    if (account.account_type != AccountType::ProfitLoss) continue;
    const Decimal& balance = totals.of(account.id).balance;
    if (balance.is_zero()) continue;
    const bool revenue = balance.is_negative();
    (revenue ? report.revenue : report.expenses)
        .push_back({account.id, account.description, balance.abs(), account.category});
    TRY(add_exactly(revenue ? report.total_revenue : report.total_expenses, balance.abs()));
  }
  report.net_result = TRY(subtract_exactly(report.total_revenue, report.total_expenses));
  return report;
}

Result<ProfitLoss> profit_loss_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                  const YearTotals& totals) {
  auto report = TRY(profit_loss_figures(accounts, totals));
  report.company_id = request.company_id;
  // The labels come after the figures, `from_date` first: its error is the one answered.
  report.from_date = TRY(label_or_default(request.from, request.fiscal_year, 1, 1));
  report.to_date = TRY(label_or_default(request.to, request.fiscal_year, 12, 31));
  return report;
}

Result<TrialBalance> build_trial_balance(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year));
  return trial_balance_of(request, accounts, totals);
}

Result<BalanceSheet> build_balance_sheet(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year));
  return balance_sheet_of(request, accounts, totals);
}

Result<ProfitLoss> build_profit_loss(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year));
  return profit_loss_of(request, accounts, totals);
}

}  // namespace mendavor::reports
