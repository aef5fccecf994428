// The start screen's headline figures of one company and fiscal year: revenue, expenses and
// profit from the profit-and-loss accounts' balances (one fold of the year's posted lines), and
// the number of received documents still waiting in the company's mailbox.
//
// Failure: Storage from the account list or the fold, Internal when a figure leaves the decimal
// range; a failing mailbox count is not an error (it counts 0). Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

struct DashboardStats {
  std::int32_t fiscal_year = 0;
  Decimal revenue;                         // the credit balances of profit-and-loss accounts, as positive amounts
  Decimal expenses;                        // their debit balances
  Decimal profit;                          // revenue - expenses
  std::int64_t unbooked_transactions = 0;  // mailbox messages with status "pending"
};

// The revenue and expenses are the profit and loss's totals: each account counts by its own net
// balance, nothing is netted between accounts.
Result<DashboardStats> dashboard_stats(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::reports
