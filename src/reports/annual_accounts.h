// The year-end set of one company and fiscal year in one answer: the company's name, the trial
// balance, balance sheet and profit and loss, and the debtors and creditors lists, each exactly
// as its own report gives it. The three statements share one fold of the year's lines.
//
// Failure: the first failure of the parts (a profit and loss without a valid default label date
// fails the whole set). Thread-safe; the record is a value.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "reports/open_items.h"
#include "reports/report_request.h"
#include "reports/statements.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct AnnualAccounts {
  std::string company_id;
  std::string company_name;  // the `companies` name, else the company id itself
  std::int32_t fiscal_year = 0;
  std::string generated_at;  // local time with its UTC offset, RFC 3339, taken after the parts
  TrialBalance trial_balance;
  BalanceSheet balance_sheet;
  ProfitLoss profit_loss;
  OpenItems debtors;
  OpenItems creditors;
};

Result<AnnualAccounts> annual_accounts_report(storage::Pool& pool, const ReportRequest& request);

}  // namespace mendavor::reports
