// The ledger account list and the read of one account.
#include "ledger/account_reads.h"

#include <algorithm>

#include "ledger/books.h"
#include "ledger/paging.h"

namespace mendavor::ledger {
namespace {

std::optional<AccountType> account_type_filter(const std::optional<std::string>& text) {
  if (text == "Balance" || text == "B") return AccountType::Balance;
  if (text == "ProfitLoss" || text == "P") return AccountType::ProfitLoss;
  return std::nullopt;
}

}  // namespace

Result<PaginatedResult<LedgerAccount>> search_accounts(const ledger::Books& storage, std::string_view company_id,
                                                       const AccountSearch& search, PageRequest page) {
  page.page = std::max<std::uint32_t>(page.page, 1);
  const ledger::LedgerAccountFilter filter{search.search, account_type_filter(search.account_type), search.category};
  auto result = TRY(storage.search_ledger_accounts(company_id, bounded_page(page), filter));
  result.page = page.page;
  return result;
}

Result<LedgerAccount> load_account(const ledger::Books& storage, std::string_view company_id, std::string_view id) {
  auto account = TRY(storage.get_ledger_account(company_id, id));
  if (!account) return fail(DomainError::not_found("LedgerAccount", std::string(id)));
  return std::move(*account);
}

}  // namespace mendavor::ledger
