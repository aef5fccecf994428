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

// Walks every account the figures hold, by id: one without a ledger row and a non-zero total goes
// to `unplaced` (its balance added to `total_unplaced`); a ledger account of `type` with a
// non-zero balance goes to `place(account, balance)`.
template <class Place>
Result<void> place_accounts(std::span<const LedgerAccount> accounts, const YearTotals& totals, AccountType type,
                            std::vector<UnplacedLine>& unplaced, Decimal& total_unplaced, const Place& place) {
  for (const TotalledAccount& account : totalled_accounts(accounts, totals)) {
    const AccountFigures& f = totals.of(account.id);
    if (!account.ledger) {
      if (f.debit.is_zero() && f.credit.is_zero()) continue;
      unplaced.push_back({std::string(account.id), {}, f.debit, f.credit, f.balance});
      TRY(add_exactly(total_unplaced, f.balance));
      continue;
    }
    if (account.ledger->account_type != type || f.balance.is_zero()) continue;
    TRY(place(*account.ledger, f.balance));
  }
  return {};
}

}  // namespace

Result<TrialBalance> trial_balance_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals) {
  TrialBalance report{request.company_id, label_or_today(request.date), {}, {}, {}};
  for (const TotalledAccount& account : totalled_accounts(accounts, totals)) {
    const AccountFigures& f = totals.of(account.id);
    if (f.debit.is_zero() && f.credit.is_zero()) continue;
    report.lines.push_back(
        {std::string(account.id), account.description(), account.type(), f.debit, f.credit, f.balance});
    TRY(add_exactly(report.total_debit, f.debit));
    TRY(add_exactly(report.total_credit, f.credit));
  }
  return report;
}

Result<BalanceSheet> balance_sheet_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals) {
  BalanceSheet report{request.company_id, label_or_today(request.date), {}, {}, {}, {}, {}, {}};
  TRY(place_accounts(
      accounts, totals, AccountType::Balance, report.unplaced, report.total_unplaced,
      [&](const LedgerAccount& account, const Decimal& balance) -> Result<void> {
        const bool asset = balance.is_positive();
        (asset ? report.assets : report.liabilities).push_back({account.id, account.description, balance.abs()});
        return add_exactly(asset ? report.total_assets : report.total_liabilities, balance.abs());
      }));
  return report;
}

Result<ProfitLoss> profit_loss_figures(std::span<const LedgerAccount> accounts, const YearTotals& totals) {
  ProfitLoss report;
  TRY(place_accounts(accounts, totals, AccountType::ProfitLoss, report.unplaced, report.total_unplaced,
                     [&](const LedgerAccount& account, const Decimal& balance) -> Result<void> {
                       const bool revenue = balance.is_negative();
                       (revenue ? report.revenue : report.expenses)
                           .push_back({account.id, account.description, balance.abs(), account.category});
                       return add_exactly(revenue ? report.total_revenue : report.total_expenses, balance.abs());
                     }));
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
