// The annual accounts: the parts in the order of the answer, then the time stamp.
#include "reports/annual_accounts.h"

#include "core/clock.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"
#include "storage/company_rows.h"

namespace mendavor::reports {

Result<AnnualAccounts> annual_accounts_report(storage::Pool& pool, const ReportRequest& request) {
  AnnualAccounts set;
  set.company_id = request.company_id;
  set.company_name = TRY(storage::company_name_or_id(pool, request.company_id));
  set.fiscal_year = request.fiscal_year;
  auto accounts = TRY(list_accounts(pool, request.company_id));
  auto totals = TRY(load_year_totals(pool, request.company_id, request.fiscal_year));
  set.trial_balance = TRY(trial_balance_of(request, accounts, totals));
  set.balance_sheet = TRY(balance_sheet_of(request, accounts, totals, read_close_accounts(pool, request.company_id)));
  set.profit_loss = TRY(profit_loss_of(request, accounts, totals));
  set.debtors = TRY(debtors_report(pool, request.company_id, request.fiscal_year));
  set.creditors = TRY(creditors_report(pool, request.company_id, request.fiscal_year));
  set.generated_at = clock::to_local_rfc3339(clock::now());
  return set;
}

}  // namespace mendavor::reports
