// The ledger balance check of one company: every booking line's amount, debit against credit.
// Shared by the daily check loop and the integrity API.
#pragma once

#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {

class Pool;

struct CompanyBalance {
  Decimal debit;
  Decimal credit;
  Decimal difference;  // debit - credit
};

// Sums all lines of the company (amount, not base_amount; text that is no decimal counts as
// zero), records `integrity_last_check` (now, RFC 3339) and `integrity_off_amount` in the
// company's settings, and logs a WARN when the difference is not zero. Failure: the database error.
Result<CompanyBalance> check_company_balance(Pool& pool, std::string_view company_id);

// The outcome the last check recorded, from the company's own rows only (company `default`'s is
// never another company's): "" and "0" for a company never checked. Stored text that is no
// decimal reads as zero (balanced). Never fails.
struct LastBalanceCheck {
  std::string last_check;
  std::string off_amount;
  bool balanced = true;
};
LastBalanceCheck last_balance_check(Pool& pool, std::string_view company_id);

}  // namespace mendavor::storage
