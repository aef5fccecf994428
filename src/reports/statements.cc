// The placement rules of the trial balance, balance sheet and profit and loss.
#include "reports/statements.h"

#include <algorithm>

#include "core/amounts.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"
#include "storage/settings.h"

namespace mendavor::reports {
namespace {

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
  TrialBalance report{
      request.company_id, request.last_day, request.fiscal_year, request.first_day, request.last_day, {}, {}, {}};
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

CloseAccounts read_close_accounts(storage::Pool& pool, std::string_view company_id) {
  return {storage::get_setting(pool, company_id, "result_account", "99998"),
          storage::get_setting(pool, company_id, "capital_account", "99997")};
}

bool is_equity_account(const LedgerAccount& account) {
  if (account.rgs_code && !account.rgs_code->empty()) return account.rgs_code->starts_with("BEiv");
  if (account.category && !account.category->empty()) {
    return lower_case_unicode(trim_white_space(*account.category)) == "eigen vermogen";
  }
  const std::string_view id = account.id;
  return id.size() == 5 && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }) && id >= "20000" &&
         id <= "22999";
}

namespace {

// The result line of `result` (profit positive) on the result account; nothing for zero.
std::optional<ResultLine> result_line_of(const Decimal& result, std::span<const LedgerAccount> accounts,
                                         const CloseAccounts& close) {
  if (result.is_zero()) return std::nullopt;
  auto ledger = std::ranges::find(accounts, close.result_account, &LedgerAccount::id);
  return ResultLine{result.is_positive() ? BalanceSheetSide::Liabilities : BalanceSheetSide::Assets,
                    close.result_account, ledger != accounts.end() ? ledger->description : "Resultaat boekjaar",
                    result.abs()};
}

}  // namespace

Result<BalanceSheet> balance_sheet_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals, const CloseAccounts& close) {
  BalanceSheet report{.company_id = request.company_id,
                      .date = request.last_day,
                      .fiscal_year = request.fiscal_year,
                      .from = request.first_day,
                      .to = request.last_day};
  // Revenue minus expenses, less what the close has booked out of it onto the result account.
  Decimal result = TRY(profit_loss_figures(accounts, totals)).net_result;
  TRY(place_accounts(
      accounts, totals, AccountType::Balance, report.unplaced, report.total_unplaced,
      [&](const LedgerAccount& account, const Decimal& balance) -> Result<void> {
        if (account.id == close.result_account) {
          result = TRY(subtract_exactly(result, balance));
          return {};
        }
        const bool equity = account.id == close.capital_account || is_equity_account(account);
        const bool asset = balance.is_positive() && !equity;
        const Decimal amount = asset ? balance : -balance;
        (asset ? report.assets : report.liabilities).push_back({account.id, account.description, amount});
        return add_exactly(asset ? report.total_assets : report.total_liabilities, amount);
      }));
  report.result_line = result_line_of(result, accounts, close);
  report.total_assets_with_result = report.total_assets;
  report.total_liabilities_with_result = report.total_liabilities;
  if (report.result_line) {
    const bool profit = report.result_line->side == BalanceSheetSide::Liabilities;
    TRY(add_exactly(profit ? report.total_liabilities_with_result : report.total_assets_with_result,
                    report.result_line->amount));
  }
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
  report.fiscal_year = request.fiscal_year;
  report.from_date = request.first_day;
  report.to_date = request.last_day;
  return report;
}

Result<TrialBalance> build_trial_balance(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year, request.days));
  return trial_balance_of(request, accounts, totals);
}

Result<BalanceSheet> build_balance_sheet(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year, request.days));
  return balance_sheet_of(request, accounts, totals, read_close_accounts(pool, request.company_id));
}

Result<ProfitLoss> build_profit_loss(storage::Pool& pool, const ReportRequest& request) {
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year, request.days));
  return profit_loss_of(request, accounts, totals);
}

}  // namespace mendavor::reports
