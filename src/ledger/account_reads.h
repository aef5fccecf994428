// The ledger accounts as the ledger routes read them: one page of a company's accounts by the
// list's filters, and one account by its id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::ledger {

// The filters of the account list as sent; absent ones are off.
struct AccountSearch {
  std::optional<std::string> search;        // LIKE on id and description; % and _ act as wildcards
  std::optional<std::string> account_type;  // exactly "Balance"/"B" or "ProfitLoss"/"P", else both kinds
  std::optional<std::string> category;
};

// One page of the company's accounts matching `search`, with the total count. The answer names
// the page asked for (page 0 read as 1), also one past the last. Failure: Storage.
Result<PaginatedResult<LedgerAccount>> search_accounts(const ledger::Books& storage, std::string_view company_id,
                                                       const AccountSearch& search, PageRequest page);

// The company's account `id`. Failure: NotFound("LedgerAccount", id); Storage.
Result<LedgerAccount> load_account(const ledger::Books& storage, std::string_view company_id, std::string_view id);

}  // namespace mendavor::ledger
