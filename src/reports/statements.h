// The three basic statements of a fiscal year: the trial balance, the balance sheet and the
// profit and loss. Each lists the company's accounts in id order, takes their figures from one
// fold of the year's posted lines (year_totals.h) and places them by the statement's rules; every
// account takes part, however many the company has. A posted line whose account has no ledger row
// still counts: the trial balance lists the account under its id (empty description, no type),
// and since its type is unknown the balance sheet and the profit and loss both show it apart, as
// `unplaced`, outside their own totals, so that neither statement hides it.
//
//   auto tb = TRY(reports::build_trial_balance(pool, request));
//
// The build_* functions read the database (two statements each; see report_store.h); the *_of
// functions only place figures already read, so the annual accounts fold the year once for all
// three. Each counts the posted lines of the request's fiscal year dated within its days, and
// names those days in the answer. Failure: Storage from a statement, Internal when a total leaves
// the decimal range. Thread-safe; the records are values.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "reports/report_request.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

class YearTotals;

// A line of the trial balance: the account and its figures. An account without a ledger row has
// the empty description and no type.
struct TrialBalanceLine {
  std::string account_id;
  std::string description;
  std::optional<AccountType> account_type;
  Decimal debit;
  Decimal credit;
  Decimal balance;
};

// An account that posted lines name but the ledger has no row for: neither statement can place it
// without a type, so both list it apart with its figures (balance = debit - credit).
struct UnplacedLine {
  std::string account_id;
  std::string description;  // always empty: there is no ledger row to take it from
  Decimal debit;
  Decimal credit;
  Decimal balance;
};

struct TrialBalance {
  std::string company_id;
  Date date;                     // the cut-off: the last booking day counted (`to`)
  std::int32_t fiscal_year = 0;  // the figures cover the bookings of this year dated from..to
  Date from;
  Date to;
  std::vector<TrialBalanceLine> lines;
  Decimal total_debit;
  Decimal total_credit;
};

struct BalanceSheetLine {
  std::string account_id;
  std::string description;
  Decimal amount;  // never negative, except equity with a debit balance (a liability below zero)
};

enum class BalanceSheetSide { Assets, Liabilities };

// The year's result that no close has booked to equity yet, as one line of the sheet: a profit
// on the liabilities side, a loss on the assets side.
struct ResultLine {
  BalanceSheetSide side = BalanceSheetSide::Liabilities;
  std::string account_id;   // the result account, where the close books it
  std::string description;  // that account's, else "Resultaat boekjaar"
  Decimal amount;           // never negative
};

struct BalanceSheet {
  std::string company_id;
  Date date;  // as on the trial balance
  std::int32_t fiscal_year = 0;
  Date from;
  Date to;
  std::vector<BalanceSheetLine> assets;
  std::vector<BalanceSheetLine> liabilities;
  Decimal total_assets;                   // the assets' lines
  Decimal total_liabilities;              // the liabilities' lines
  std::optional<ResultLine> result_line;  // nothing when the result is zero
  Decimal total_assets_with_result;       // total_assets and a loss
  Decimal total_liabilities_with_result;  // total_liabilities and a profit
  std::vector<UnplacedLine> unplaced;     // by account id
  Decimal total_unplaced;                 // the sum of their balances, not in the totals above
};

// The two accounts the year-end close books the result with: the result account (setting
// `result_account`, "99998"), which takes the year's result out of the profit and loss, and the
// capital account (`capital_account`, "99997"), the equity it goes to.
struct CloseAccounts {
  std::string result_account;
  std::string capital_account;
};

// The company's close accounts from its settings. Cannot fail (a failing lookup is the default).
CloseAccounts read_close_accounts(storage::Pool& pool, std::string_view company_id);

// Whether the books say that `account` is equity, by the first of these it has: its RGS code
// (equity when it begins with "BEiv"), its category (equity when it is "Eigen vermogen", in any
// case), else its number (equity from 20000 to 22999, five digits: in the built-in Dutch charts
// 20000 "Eigen vermogen", 21000 "Privé-opnamen" and 22000 "Privé-stortingen"; their loans begin
// at 25000). The balance sheet keeps equity on the liabilities side whatever its balance.
bool is_equity_account(const LedgerAccount& account);

struct ProfitLossLine {
  std::string account_id;
  std::string description;
  Decimal amount;  // never negative
  std::optional<std::string> category;
};

struct ProfitLoss {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  Date from_date;  // the figures cover the bookings of the fiscal year dated from_date..to_date
  Date to_date;
  std::vector<ProfitLossLine> revenue;
  std::vector<ProfitLossLine> expenses;
  Decimal total_revenue;
  Decimal total_expenses;
  Decimal net_result;                  // total_revenue - total_expenses
  std::vector<UnplacedLine> unplaced;  // by account id, as on the balance sheet
  Decimal total_unplaced;              // not in net_result
};

// Every account with a non-zero debit or credit total, with its figures as folded; the totals
// take in the accounts without a ledger row too.
Result<TrialBalance> trial_balance_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals);
// Balance accounts with a non-zero balance: debit balances as assets, credit balances as
// liabilities (both as positive amounts), except that equity (is_equity_account, and the capital
// account) stays with the liabilities whatever its side (a debit balance there is a negative
// amount: private drawings, or equity eaten by losses). The year's result is a line of its own:
// revenue minus expenses, less what the close has booked out of it onto the result account (a
// balance account's balance folded in, so that account is not listed); the totals with the
// result balance whenever nothing is unplaced. Accounts without a ledger row and a non-zero total
// go to `unplaced`.
Result<BalanceSheet> balance_sheet_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                      const YearTotals& totals, const CloseAccounts& close);
// Profit-and-loss accounts with a non-zero balance: credit balances as revenue, debit balances as
// expenses (both as positive amounts). Accounts without a ledger row go to `unplaced`.
Result<ProfitLoss> profit_loss_of(const ReportRequest& request, std::span<const LedgerAccount> accounts,
                                  const YearTotals& totals);
// The same placement without company and labels (left empty), for figures that need no dates.
Result<ProfitLoss> profit_loss_figures(std::span<const LedgerAccount> accounts, const YearTotals& totals);

Result<TrialBalance> build_trial_balance(storage::Pool& pool, const ReportRequest& request);
Result<BalanceSheet> build_balance_sheet(storage::Pool& pool, const ReportRequest& request);
Result<ProfitLoss> build_profit_loss(storage::Pool& pool, const ReportRequest& request);

}  // namespace mendavor::reports
